#pragma once
#include <cstdint>
#include <optional>

// What a physical key means in the session's keyboard layout.
namespace KeyboardMap {

// The keysym an X11 keycode gives in the first layout with no modifier held
// (the "1" of the key that gives "!" with Shift); nothing off X11 or for a
// key without one.
std::optional<std::uint32_t> baseKeysym(std::uint32_t keycode);

}
