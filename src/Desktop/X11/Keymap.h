#pragma once
#include <cstdint>
#include <optional>

namespace X11 {

// The keysym of a keycode in the first layout with no modifier held; nothing
// for a key without one.
std::optional<std::uint32_t> baseKeysym(std::uint32_t keycode);

}
