/*
 * Reads Qt's platform name on the first call only; every later call returns the backend that call
 * built, whatever thread makes it.
 */
#include "Desktop/DesktopBackend.h"

#include "Desktop/NoX11Backend.h"
#include "Desktop/X11/X11Backend.h"

#include <QGuiApplication>

DesktopBackend &DesktopBackend::current()
{
    static const std::unique_ptr<DesktopBackend> backend = [] () -> std::unique_ptr<DesktopBackend> {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            return std::make_unique<X11Backend>();
        return std::make_unique<NoX11Backend>();
    }();
    return *backend;
}
