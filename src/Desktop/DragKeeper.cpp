#include "Desktop/DragKeeper.h"

#include "Desktop/DesktopBackend.h"
#include "Desktop/X11/DragRelease.h"

QObject *DragKeeper::watch(QObject *drag)
{
    return DesktopBackend::current().keepDrag(drag);
}

void DragKeeper::releaseWhenFinished(QObject *handle)
{
    static_cast<DragRelease *>(handle)->releaseWhenFinished();
}
