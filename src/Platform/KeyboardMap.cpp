/*
 * Looks the keycode up through whichever desktop backend is current.
 */
#include "Platform/KeyboardMap.h"

#include "Platform/DesktopBackend.h"

std::optional<std::uint32_t> KeyboardMap::baseKeysym(std::uint32_t keycode)
{
    return DesktopBackend::current().baseKeysym(keycode);
}
