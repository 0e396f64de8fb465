/*
 * Grabs keys on Qt's connection, either one chord on the root window or the whole keyboard on a
 * given window. A chord needs a grab for each lock state because X matches modifiers exactly. The
 * returned record keeps the keycode and Num Lock bit in use at that time, and ungrabKey needs
 * those same values.
 */
#include "Desktop/X11/KeyGrab.h"

#include "Desktop/X11/Connection.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

using namespace X11;

namespace {

// Searches the server's table of eight modifiers with a fixed number of key slots each. With two
// slots per modifier, Num Lock at index 8 belongs to modifier 4, giving mask 16. Mod2 is assumed
// when nothing matches.
std::uint16_t numLockMask(const Connection *x)
{
    const xcb_keycode_t numLock = XKeysymToKeycode(x->display, XK_Num_Lock);
    std::uint16_t mask = 0;
    xcb_get_modifier_mapping_reply_t *reply =
        xcb_get_modifier_mapping_reply(x->xcb, xcb_get_modifier_mapping(x->xcb), nullptr);
    // Unused slots hold keycode 0, so a keyboard without Num Lock would otherwise match them.
    if (reply && numLock) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
        for (int mod = 0; mod < 8; ++mod)
            for (int k = 0; k < reply->keycodes_per_modifier; ++k)
                if (codes[mod * reply->keycodes_per_modifier + k] == numLock)
                    mask = std::uint16_t(1u << mod);
    }
    std::free(reply);
    return mask ? mask : std::uint16_t(XCB_MOD_MASK_2);
}

}

std::optional<X11::KeyGrab> X11::grabKey(std::uint32_t keysym, std::uint16_t modifiers, QString *error)
{
    const auto x = connection();
    if (!x || !x->display) {
        if (error)
            *error = QStringLiteral("no X11 display");
        return std::nullopt;
    }
    const xcb_keycode_t keycode = XKeysymToKeycode(x->display, keysym);
    if (!keycode) {
        if (error)
            *error = QStringLiteral("the key is not on this keyboard");
        return std::nullopt;
    }
    const std::uint16_t numLock = numLockMask(&*x);
    // For Ctrl (4), with Lock 2 and Num Lock 16, the grabs use 4, 6, 20 and 22.
    const std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, numLock, std::uint16_t(XCB_MOD_MASK_LOCK | numLock)};
    xcb_void_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        cookies[i] = xcb_grab_key_checked(x->xcb, 1, x->root, modifiers | variants[i], keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    int refused = 0;
    // All four requests are sent before the first check, and every cookie is checked even after a
    // refusal.
    for (auto cookie : cookies) {
        if (xcb_generic_error_t *e = xcb_request_check(x->xcb, cookie)) {
            refused = e->error_code;
            std::free(e);
        }
    }
    if (refused) {
        // Some variants may have been granted before another was refused, so all are released;
        // ungrabbing one not held has no effect.
        for (auto variant : variants)
            xcb_ungrab_key(x->xcb, keycode, x->root, modifiers | variant);
        xcb_flush(x->xcb);
        if (error)
            *error = refused == XCB_ACCESS ? QStringLiteral("BadAccess") : QString::number(refused);
        return std::nullopt;
    }
    return KeyGrab{keycode, modifiers, numLock, x->root};
}

void X11::ungrabKey(const KeyGrab &grab)
{
    if (const auto x = connection()) {
        const std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, grab.numLock,
                                          std::uint16_t(XCB_MOD_MASK_LOCK | grab.numLock)};
        for (auto variant : variants)
            xcb_ungrab_key(x->xcb, grab.keycode, x->root, grab.modifiers | variant);
        xcb_flush(x->xcb);
    }
}

DesktopBackend::KeyboardTake X11::grabKeyboard(std::uint32_t window)
{
    const auto x = connection();
    if (!x || !window)
        return DesktopBackend::KeyboardTake::refused;
    auto cookie = xcb_grab_keyboard(x->xcb, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(x->xcb, cookie, nullptr);
    // A missing reply becomes -1, which matches no grab status and so ends as refused.
    const int status = reply ? reply->status : -1;
    std::free(reply);
    if (status == XCB_GRAB_STATUS_SUCCESS)
        return DesktopBackend::KeyboardTake::taken;
    return status == XCB_GRAB_STATUS_NOT_VIEWABLE ? DesktopBackend::KeyboardTake::notViewable
                                                  : DesktopBackend::KeyboardTake::refused;
}

void X11::ungrabKeyboard()
{
    if (const auto x = connection()) {
        xcb_ungrab_keyboard(x->xcb, XCB_CURRENT_TIME);
        // Nothing here waits for a reply, so without the flush the request could sit in the buffer
        // while the keyboard stays grabbed.
        xcb_flush(x->xcb);
    }
}
