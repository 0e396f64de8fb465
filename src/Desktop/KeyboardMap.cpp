#include "Desktop/KeyboardMap.h"

#include "Desktop/DesktopBackend.h"

std::optional<std::uint32_t> KeyboardMap::baseKeysym(std::uint32_t keycode)
{
    return DesktopBackend::current().baseKeysym(keycode);
}
