/*
 * Types Ctrl+V through the X11 XTEST extension, at once or after the modifier keys are let go. The
 * delayed form polls the modifier state from a timer, since a key still held would combine with
 * the synthetic ones.
 */
#include "Platform/KeySynth.h"

#include "Platform/Workspace.h"

#include <QElapsedTimer>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

bool KeySynth::available()
{
    const auto x = Workspace::x11();
    if (!x)
        return false;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(x->connection, &xcb_test_id);
    return ext && ext->present;
}

bool KeySynth::modifiersHeld()
{
    const auto x = Workspace::x11();
    if (!x)
        return false;
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(x->connection, xcb_query_pointer(x->connection, x->root), nullptr);
    if (!reply)
        return false;
    // Lock and Mod2 are left out: Caps Lock, and usually Num Lock, stay set there with no key held
    // and would stall the wait.
    const unsigned held = reply->mask & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
                                         | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5);
    std::free(reply);
    return held != 0;
}

bool KeySynth::postCtrlV()
{
    if (!available())
        return false;
    const auto x = Workspace::x11();
    if (!x->display)
        return false;
    const xcb_keycode_t ctrl = XKeysymToKeycode(x->display, XK_Control_L);
    const xcb_keycode_t v = XKeysymToKeycode(x->display, XK_v);
    if (!ctrl || !v)
        return false;
    auto send = [&](std::uint8_t type, xcb_keycode_t key) {
        xcb_test_fake_input(x->connection, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    send(XCB_KEY_PRESS, ctrl);
    send(XCB_KEY_PRESS, v);
    send(XCB_KEY_RELEASE, v);
    send(XCB_KEY_RELEASE, ctrl);
    // xcb buffers requests, so without a flush the events could sit unsent. True means they were
    // sent, not that a window took them.
    xcb_flush(x->connection);
    return true;
}

void KeySynth::postCtrlVWhenReleased(QObject *context, std::function<void(bool)> done)
{
    // The timer belongs to the context, so destroying the context cancels the wait.
    auto *timer = new QTimer(context);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    auto attempt = [timer, waited, done = std::move(done)] {
        // A key held at 990 ms re-arms the timer; from 1000 ms on, Ctrl+V is posted regardless.
        if (modifiersHeld() && waited->elapsed() < 1000) {
            timer->start(10);
            return;
        }
        timer->stop();
        // Deferred because this runs inside the timer's own signal.
        timer->deleteLater();
        const bool posted = postCtrlV();
        if (done)
            done(posted);
    };
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, attempt);
    // Even the first attempt waits for the event loop, so done never runs inside this call.
    timer->start(0);
}
