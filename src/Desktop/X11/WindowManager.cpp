/*
 * Reads the active window's properties from the X server and asks the window manager to activate a
 * window. Each read is a blocking round trip that ends in a plain byte array, empty on failure, so
 * a missing property leaves its field at the default instead of failing the whole lookup.
 */
#include "Desktop/X11/WindowManager.h"

#include "Desktop/X11/Connection.h"

#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace X11;

namespace {

QByteArray property(xcb_connection_t *c, std::uint32_t window, std::uint32_t prop, std::uint32_t type)
{
    // The length counts 32-bit units, so at most 4096 bytes come back. A property of another type
    // answers with no value bytes, and so reads as empty too.
    auto cookie = xcb_get_property(c, 0, window, prop, type, 0, 1024);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    QByteArray bytes;
    if (reply && reply->type != XCB_ATOM_NONE)
        bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return bytes;
}

// Gives 0 for fewer than four bytes, which the callers take as absent. Copied with memcpy, as the
// bytes need not be aligned.
std::uint32_t firstCard32(const QByteArray &bytes)
{
    std::uint32_t value = 0;
    if (bytes.size() >= 4)
        std::memcpy(&value, bytes.constData(), 4);
    return value;
}

}

std::optional<RunningApp> X11::activeWindow()
{
    const auto x = connection();
    if (!x)
        return std::nullopt;
    const std::uint32_t window =
        firstCard32(property(x->xcb, x->root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW));
    if (!window)
        return std::nullopt;
    RunningApp app;
    app.window = window;
    app.pid = firstCard32(property(x->xcb, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL));
    // WM_CLASS holds "instance\0class\0".
    const QList<QByteArray> parts = property(x->xcb, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty tail; index 1 is the class.
    if (parts.size() >= 2)
        app.bundleID = QString::fromLocal8Bit(parts.at(1));
    const QByteArray types = property(x->xcb, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    const std::uint32_t desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    // A window may list several types, four bytes each; one match anywhere is enough.
    for (qsizetype at = 0; at + 4 <= types.size(); at += 4)
        app.desktopWindow = app.desktopWindow || firstCard32(types.mid(at, 4)) == desktop;
    return app;
}

bool X11::activate(const RunningApp &app)
{
    const auto x = connection();
    if (!x || !app.window)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = std::uint32_t(app.window);
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // source: pager
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = 0;
    // Goes to the root window with the substructure masks, which is where a window manager listens
    // for such requests. True means sent, not that the window became active.
    xcb_send_event(x->xcb, 0, x->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(x->xcb);
    return true;
}
