/*
 * Hands the drag to the session's backend, which makes the release.
 */
#include "Desktop/DragKeeper.h"

#include "Desktop/DesktopBackend.h"

DragRelease *DragKeeper::watch(QObject *drag)
{
    return DesktopBackend::current().keepDrag(drag);
}
