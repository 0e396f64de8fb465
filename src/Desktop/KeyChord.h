#pragma once
#include <Qt>

// A key and the modifiers held with it, in Qt's words: key is a Qt::Key,
// Qt::KeypadModifier marks a key of the keypad, Qt::MetaModifier is Super.
struct KeyChord
{
    int key = 0;
    Qt::KeyboardModifiers modifiers;

    bool operator==(const KeyChord &) const = default;
};
