#pragma once
#include "Desktop/DesktopBackend.h"

#include <QString>

#include <cstdint>
#include <optional>

// A passive grab of one chord on the root window, in its four Caps and Num
// Lock variants; and the active grab of the whole keyboard.
namespace X11 {

struct KeyGrab
{
    std::uint8_t keycode = 0;
    std::uint16_t modifiers = 0;
    std::uint16_t numLock = 0; // the modifier bit Num Lock sits on
    std::uint32_t root = 0;    // the window the chord is grabbed on
};

// Each variant checked: when the server refuses one (BadAccess: another
// client holds the chord) nothing stays grabbed and error says why.
std::optional<KeyGrab> grabKey(std::uint32_t keysym, std::uint16_t modifiers, QString *error);
void ungrabKey(const KeyGrab &grab);

// One attempt; notViewable: the window is not mapped yet.
DesktopBackend::KeyboardTake grabKeyboard(std::uint32_t window);
// Flushed before returning, so the keyboard is free at once.
void ungrabKeyboard();

}
