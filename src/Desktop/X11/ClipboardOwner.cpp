/*
 * Tests whether the clipboard owner still responds by asking it for its formats and waiting for
 * the reply. The request goes out from a tiny window on a private connection, so the reply arrives
 * there and not in Qt's queue. Closing that connection also removes the window.
 */
#include "Desktop/X11/ClipboardOwner.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace {

xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Any SelectionNotify counts, even one that refuses the conversion, since the owner did answer.
// The deadline is fixed at the start: with 500 ms allowed and an unrelated event after 200, the
// next poll waits about 300.
bool awaitNotify(xcb_connection_t *c, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        // The queue is drained before polling because xcb may already have read the event from the
        // socket, where poll would no longer see it.
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const bool notify = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
            std::free(event);
            if (notify)
                return true;
        }
        if (xcb_connection_has_error(c))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || poll(&fd, 1, int(left)) <= 0)
            return false;
    }
}

}

bool X11::clipboardOwnerHangs(int timeoutMs)
{
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    bool hangs = false;
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display name selected; rem reaches 0 if there is none.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (owner && owner->owner != XCB_NONE && screens.rem) {
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_convert_selection(c, window, clipboard, intern(c, "TARGETS"), intern(c, "QUODLIN_PROBE"),
                              XCB_CURRENT_TIME);
        // Requests are only buffered until flushed; without this the owner might not be asked
        // before the wait begins.
        xcb_flush(c);
        hangs = !awaitNotify(c, timeoutMs);
    }
    std::free(owner);
    xcb_disconnect(c);
    return hangs;
}
