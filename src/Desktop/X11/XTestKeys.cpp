/*
 * Asks the X server for the pointer and modifier state, and types Ctrl+V through XTEST. The state
 * queries wait for a reply; the fake key events are only queued and flushed, so success means they
 * were sent, not that a client acted on them.
 */
#include "Desktop/X11/XTestKeys.h"

#include "Desktop/X11/Connection.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

using namespace X11;

bool X11::xtestAvailable()
{
    const auto x = connection();
    if (!x)
        return false;
    // The extension data belongs to xcb's cache and must not be freed, unlike the query replies
    // below.
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(x->xcb, &xcb_test_id);
    return ext && ext->present;
}

bool X11::modifiersHeld()
{
    const auto x = connection();
    if (!x)
        return false;
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(x->xcb, xcb_query_pointer(x->xcb, x->root), nullptr);
    if (!reply)
        return false;
    const unsigned held = reply->mask & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
                                         | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5);
    std::free(reply);
    return held != 0;
}

bool X11::postCtrlV()
{
    if (!xtestAvailable())
        return false;
    const auto x = connection();
    if (!x->display)
        return false;
    // Xlib answers 0 when no key in the current mapping carries the keysym; then nothing is sent,
    // rather than half a chord.
    const xcb_keycode_t ctrl = XKeysymToKeycode(x->display, XK_Control_L);
    const xcb_keycode_t v = XKeysymToKeycode(x->display, XK_v);
    if (!ctrl || !v)
        return false;
    auto send = [&](std::uint8_t type, xcb_keycode_t key) {
        xcb_test_fake_input(x->xcb, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    // Ctrl goes down before V and up after it, so that both V events carry the modifier.
    send(XCB_KEY_PRESS, ctrl);
    send(XCB_KEY_PRESS, v);
    send(XCB_KEY_RELEASE, v);
    send(XCB_KEY_RELEASE, ctrl);
    // xcb buffers requests; without the flush the keys could sit unsent until some later call.
    xcb_flush(x->xcb);
    return true;
}

bool X11::leftButtonHeld(bool *known)
{
    *known = false;
    const auto x = connection();
    if (!x)
        return false;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(x->xcb, xcb_query_pointer(x->xcb, x->root), nullptr);
    if (!reply)
        return false;
    *known = true;
    const bool held = reply->mask & XCB_BUTTON_MASK_1;
    std::free(reply);
    return held;
}
