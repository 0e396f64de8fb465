#pragma once
#include <cstdint>
#include <optional>

// Hot keys are stored as the classic virtual key codes and modifier masks
// (46 = M, 49 = Space; 0x1000 Ctrl, 0x0800 Alt, 0x0200 Shift, 0x0100 Super).
// This one table maps them to X11 keysyms and core modifier masks and back.
namespace CarbonKeys {

inline constexpr std::uint32_t superMask = 0x0100;
inline constexpr std::uint32_t shiftMask = 0x0200;
inline constexpr std::uint32_t altMask = 0x0800;
inline constexpr std::uint32_t controlMask = 0x1000;

struct X11Chord
{
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;
    bool operator==(const X11Chord &) const = default;
};

// Nothing for a key code without an X11 counterpart or a mask with bits
// other than the four modifiers.
std::optional<X11Chord> toX11(std::uint32_t keyCode, std::uint32_t modifiers);

// The key code of an X11 keysym (either case of a letter); nothing when the
// table has none.
std::optional<std::uint32_t> keyCode(std::uint32_t keysym);
std::uint32_t modifiers(std::uint16_t x11Modifiers);

}
