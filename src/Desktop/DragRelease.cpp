/*
 * Deletes the drag once the drop has been reported and the receiver has finished, in either order,
 * or when the time limit after the drop runs out.
 */
#include "Desktop/DragRelease.h"

#include <QTimer>

DragRelease::DragRelease(QObject *drag)
    : QObject(drag)
{
}

void DragRelease::releaseWhenFinished()
{
    m_waiting = true;
    if (m_finished) {
        release();
        return;
    }
    QTimer::singleShot(keepAtMostMs, this, [this] { release(); });
}

void DragRelease::receiverFinished()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_waiting)
        release();
}

void DragRelease::release()
{
    parent()->deleteLater(); // after Qt has handled the message
}
