/*
 * Returns early where Qt is told of another platform or display, then tries to open the X11
 * display that DISPLAY names.
 */
#include "Desktop/DisplayCheck.h"

#include "Desktop/X11/Connection.h"

std::optional<QString> DisplayCheck::problem(const QStringList &arguments)
{
    for (const char *option : {"-platform", "--platform", "-display", "--display"})
        if (arguments.contains(QLatin1String(option)))
            return std::nullopt;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return std::nullopt;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        // Only with no platform chosen can a Wayland session do without DISPLAY; with xcb named it
        // is required.
        if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return std::nullopt;
        return QStringLiteral("no display (DISPLAY is not set)");
    }
    if (!X11::displayOpens())
        return QStringLiteral("cannot open the display %1").arg(QString::fromLocal8Bit(display));
    return std::nullopt;
}
