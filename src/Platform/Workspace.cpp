/*
 * Passes each Workspace query straight to the X11 layer; the left mouse button alone has a second
 * source, in Qt.
 */
#include "Platform/Workspace.h"

#include "Platform/X11/Connection.h"
#include "Platform/X11/Windows.h"
#include "Platform/X11/XTestKeys.h"

#include <QGuiApplication>

std::optional<Workspace::X11> Workspace::x11()
{
    const auto x = ::X11::connection();
    if (!x)
        return std::nullopt;
    return X11{x->xcb, x->display, x->root};
}

std::uint32_t Workspace::atom(const char *name)
{
    return ::X11::atom(name);
}

std::optional<RunningApp> Workspace::frontmost()
{
    return ::X11::activeWindow();
}

bool Workspace::activate(const RunningApp &app)
{
    return ::X11::activate(app);
}

bool Workspace::leftButtonHeld()
{
    // If X11 leaves this false, its answer is discarded and Qt's own record of the buttons
    // decides.
    bool known = false;
    const bool held = ::X11::leftButtonHeld(&known);
    return known ? held : bool(QGuiApplication::mouseButtons() & Qt::LeftButton);
}
