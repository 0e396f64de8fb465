#pragma once
#include <cstdint>
#include <optional>

struct xcb_connection_t;
typedef struct _XDisplay Display;

namespace X11 {

// Qt's own X11 connection and the default screen's root window; nothing when
// Qt runs on another platform (Wayland, offscreen). This is where the session
// is told apart: without it every desktop service answers as a session that
// cannot grab, type or track windows (the copy-only path).
struct Connection
{
    xcb_connection_t *xcb = nullptr;
    Display *display = nullptr;
    std::uint32_t root = 0;
};
std::optional<Connection> connection();

// Whether the display DISPLAY names takes a connection, asked on one of its
// own: Qt need not exist yet.
bool displayOpens();

// The atom of a name, cached; 0 without X11.
std::uint32_t atom(const char *name);

}
