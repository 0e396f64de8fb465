/*
 * Leaves the layout lookup to the session's backend.
 */
#include "Desktop/KeyboardMap.h"

#include "Desktop/DesktopBackend.h"

std::optional<int> KeyboardMap::baseKey(const QKeyEvent &event)
{
    return DesktopBackend::current().baseKey(event);
}
