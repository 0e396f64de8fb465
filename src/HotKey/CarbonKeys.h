#pragma once
#include "Desktop/KeyChord.h"

#include <cstdint>
#include <optional>

// Hot keys are stored as the classic virtual key codes and modifier masks
// (46 = M, 49 = Space; 0x1000 Ctrl, 0x0800 Alt, 0x0200 Shift, 0x0100 Super).
// This one table maps them to Qt's keys and modifiers and back.
namespace CarbonKeys {

inline constexpr std::uint32_t superMask = 0x0100;
inline constexpr std::uint32_t shiftMask = 0x0200;
inline constexpr std::uint32_t altMask = 0x0800;
inline constexpr std::uint32_t controlMask = 0x1000;

// Nothing for a key code without a counterpart or a mask with bits other
// than the four modifiers.
std::optional<KeyChord> toChord(std::uint32_t keyCode, std::uint32_t modifiers);

// The key code of a Qt key, on the keypad or not; nothing when the table has
// none.
std::optional<std::uint32_t> keyCode(int key, bool keypad);
// The mask of Ctrl, Alt, Shift and Meta (Super); other modifiers count for
// nothing.
std::uint32_t modifiers(Qt::KeyboardModifiers modifiers);

}
