#pragma once
#include <QString>

// The colour emoji font, which Qt's fallback does not always pick: some emoji
// come out monochrome from a text font, others in no font at all.
namespace EmojiFont {

// Its family, empty when it is not installed. Needs the GUI application.
QString family();

}
