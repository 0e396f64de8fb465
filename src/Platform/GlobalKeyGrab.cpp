#include "Platform/GlobalKeyGrab.h"

#include "Platform/Workspace.h"
#include "Platform/X11/KeyGrabFilter.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

GlobalKeyGrab::GlobalKeyGrab(QObject *parent)
    : QObject(parent)
{
}

GlobalKeyGrab::~GlobalKeyGrab()
{
    ungrab();
}

std::uint16_t GlobalKeyGrab::numLockMask() const
{
    const auto x = Workspace::x11();
    const xcb_keycode_t numLock = XKeysymToKeycode(x->display, XK_Num_Lock);
    std::uint16_t mask = 0;
    xcb_get_modifier_mapping_reply_t *reply =
        xcb_get_modifier_mapping_reply(x->connection, xcb_get_modifier_mapping(x->connection), nullptr);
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

bool GlobalKeyGrab::grab(std::uint32_t keysym, std::uint16_t modifiers, QString *error)
{
    ungrab();
    const auto x = Workspace::x11();
    if (!x || !x->display) {
        if (error)
            *error = QStringLiteral("no X11 display");
        return false;
    }
    const xcb_keycode_t keycode = XKeysymToKeycode(x->display, keysym);
    if (!keycode) {
        if (error)
            *error = QStringLiteral("the key is not on this keyboard");
        return false;
    }
    const std::uint16_t numLock = numLockMask();
    const std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, numLock, std::uint16_t(XCB_MOD_MASK_LOCK | numLock)};
    xcb_void_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        cookies[i] = xcb_grab_key_checked(x->connection, 1, x->root, modifiers | variants[i], keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    int refused = 0;
    for (auto cookie : cookies) {
        if (xcb_generic_error_t *e = xcb_request_check(x->connection, cookie)) {
            refused = e->error_code;
            std::free(e);
        }
    }
    if (refused) {
        for (auto variant : variants)
            xcb_ungrab_key(x->connection, keycode, x->root, modifiers | variant);
        xcb_flush(x->connection);
        if (error)
            *error = refused == XCB_ACCESS ? QStringLiteral("BadAccess") : QString::number(refused);
        return false;
    }
    m_keycode = keycode;
    m_modifiers = modifiers;
    m_numLock = numLock;
    m_filter = std::make_unique<KeyGrabFilter>(keycode, modifiers, numLock, [this] { emit pressed(); });
    return true;
}

void GlobalKeyGrab::ungrab()
{
    if (!m_keycode)
        return;
    if (const auto x = Workspace::x11()) {
        const std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, m_numLock, std::uint16_t(XCB_MOD_MASK_LOCK | m_numLock)};
        for (auto variant : variants)
            xcb_ungrab_key(x->connection, m_keycode, x->root, m_modifiers | variant);
        xcb_flush(x->connection);
    }
    m_keycode = 0;
    m_filter.reset();
}
