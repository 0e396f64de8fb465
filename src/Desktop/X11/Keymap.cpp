/*
 * Looks a keycode up in Xlib's keyboard map at group 0, level 0; keycodes outside the core
 * protocol's 8 to 255 never get that far.
 */
#include "Desktop/X11/Keymap.h"

#include "Desktop/X11/Connection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

std::optional<std::uint32_t> X11::baseKeysym(std::uint32_t keycode)
{
    const auto x = connection();
    if (!x || !x->display || keycode < 8 || keycode > 255)
        return std::nullopt;
    const KeySym sym = XkbKeycodeToKeysym(x->display, KeyCode(keycode), 0, 0);
    if (sym == NoSymbol)
        return std::nullopt;
    return std::uint32_t(sym);
}
