/*
 * Watches the client messages Qt receives during a drag, remembers who sent the last XdndStatus,
 * and reports the end when that window sends XdndFinished.
 */
#include "Desktop/X11/XdndRelease.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

XdndRelease::XdndRelease(QObject *drag, Atoms atoms)
    : DragRelease(drag)
    , m_atoms(atoms)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XdndRelease::~XdndRelease()
{
    // Qt holds only a raw pointer to the filter, so it must be taken out before the object goes.
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XdndRelease::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t" || !m_atoms.finished)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
    // Both messages name their sender, the window that takes the drop, first.
    const std::uint32_t sender = client->data.data32[0];
    if (client->type == m_atoms.status)
        m_receiver = sender;
    else if (client->type == m_atoms.finished && sender && sender == m_receiver)
        receiverFinished();
    // Never claims the message, since Qt's own drag handling needs it too.
    return false;
}
