#pragma once
#include <QString>
#include <qwindowdefs.h>

#include <cstdint>
#include <optional>

// A top-level window of a running application: where the user came from, and
// where a paste goes.
struct RunningApp
{
    WId window = 0;
    qint64 pid = 0;   // 0 when the window does not tell (_NET_WM_PID)
    QString bundleID; // the WM_CLASS class; empty when the window has none
    bool desktopWindow = false; // the desktop itself (_NET_WM_WINDOW_TYPE_DESKTOP)

    bool operator==(const RunningApp &) const = default;
};

// The desktop session: the active window and activation. Without an X11
// display nothing is active and nothing activates.
namespace Workspace {

// The window named by _NET_ACTIVE_WINDOW, read now.
std::optional<RunningApp> frontmost();

// Asks the window manager to activate the window (a _NET_ACTIVE_WINDOW client
// message with source 2, as a pager sends, so focus stealing prevention lets
// it through).
bool activate(const RunningApp &app);

// Whether the left mouse button is held now: asked of the X server when there
// is one (it may have been released over another window), else of Qt.
bool leftButtonHeld();

}
