/*
 * Hands window queries and activation to the current backend.
 */
#include "Desktop/Workspace.h"

#include "Desktop/DesktopBackend.h"

#include <QGuiApplication>

std::optional<RunningApp> Workspace::frontmost()
{
    return DesktopBackend::current().activeWindow();
}

bool Workspace::activate(const RunningApp &app)
{
    return DesktopBackend::current().activate(app);
}

bool Workspace::leftButtonHeld()
{
    const auto held = DesktopBackend::current().leftButtonHeld();
    // An empty answer means the backend cannot tell; a definite false is kept and Qt is not asked.
    return held ? *held : bool(QGuiApplication::mouseButtons() & Qt::LeftButton);
}
