/*
 * Hands both calls to the display backend's drag handle; the downcast relies on keepDrag returning
 * a DragRelease.
 */
#include "Platform/DragKeeper.h"

#include "Platform/DesktopBackend.h"
#include "Platform/X11/DragRelease.h"

QObject *DragKeeper::watch(QObject *drag)
{
    return DesktopBackend::current().keepDrag(drag);
}

void DragKeeper::releaseWhenFinished(QObject *handle)
{
    static_cast<DragRelease *>(handle)->releaseWhenFinished();
}
