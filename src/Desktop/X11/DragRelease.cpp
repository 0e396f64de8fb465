/*
 * Follows the drag-and-drop messages to learn which window takes the drop and when it is done,
 * then deletes the drag, and itself as its child. Finishing and the call to releaseWhenFinished
 * may come in either order; two flags remember whichever was first.
 */
#include "Desktop/X11/DragRelease.h"

#include <QCoreApplication>
#include <QTimer>

#include <xcb/xcb.h>

DragRelease::DragRelease(QObject *drag, Atoms atoms)
    : QObject(drag)
    , m_atoms(atoms)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DragRelease::~DragRelease()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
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

void DragRelease::release()
{
    parent()->deleteLater(); // after Qt has handled the message
}

bool DragRelease::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t" || !m_atoms.finished)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // Clears the bit that marks events sent by another client: 161 becomes 33, a client message.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
    // Both messages name their sender, the window that takes the drop, first.
    const std::uint32_t sender = client->data.data32[0];
    if (client->type == m_atoms.status) {
        // Overwritten by each status message, so the last window to answer is the one whose finish
        // counts.
        m_receiver = sender;
    } else if (client->type == m_atoms.finished && sender && sender == m_receiver && !m_finished) {
        m_finished = true;
        if (m_waiting)
            release();
    }
    return false;
}
