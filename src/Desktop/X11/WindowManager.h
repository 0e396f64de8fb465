#pragma once
#include "Desktop/Workspace.h"

// Top-level windows as the window manager publishes them (EWMH).
namespace X11 {

// The window named by _NET_ACTIVE_WINDOW, read now, with its process id,
// WM_CLASS class and whether it is the desktop.
std::optional<RunningApp> activeWindow();
// A _NET_ACTIVE_WINDOW client message with source 2 (a pager).
bool activate(const RunningApp &app);

}
