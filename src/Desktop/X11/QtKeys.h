#pragma once
#include "Desktop/KeyChord.h"

#include <cstdint>
#include <optional>

// Qt's keys and modifiers in X11's words: keysyms and core modifier masks.
namespace X11 {

// The keysym of a Qt key (one of the keypad's with keypad); nothing for a key
// the table does not know.
std::optional<std::uint32_t> keysym(int key, bool keypad);
// The Qt key of a keysym, either case of a letter alike; Qt::Key_unknown when
// the table does not know it.
int qtKey(std::uint32_t keysym);
// ShiftMask, ControlMask, Mod1Mask for Alt and Mod4Mask for Meta (Super).
std::uint16_t modifierMask(Qt::KeyboardModifiers modifiers);

}
