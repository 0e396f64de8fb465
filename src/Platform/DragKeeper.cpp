#include "Platform/DragKeeper.h"

#include "Platform/X11/Connection.h"
#include "Platform/X11/DragRelease.h"

QObject *DragKeeper::watch(QObject *drag)
{
    return new DragRelease(drag, {X11::atom("XdndStatus"), X11::atom("XdndFinished")});
}

void DragKeeper::releaseWhenFinished(QObject *handle)
{
    static_cast<DragRelease *>(handle)->releaseWhenFinished();
}
