#pragma once

// The picker's four tabs, in the Tab key's cycling order. Its own header so the
// tour steps can name a tab without including the whole model.
enum class PickerTab { memes, collections, recent, mine };
