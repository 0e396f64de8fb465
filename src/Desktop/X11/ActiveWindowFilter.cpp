/*
 * Watches the root window through Qt's native event stream and reports the active window after
 * each change of its property. The constructor selects the events and resolves the atom that the
 * filter later compares; without X11 both ids stay 0 and the filter passes everything on.
 */
#include "Desktop/X11/ActiveWindowFilter.h"

#include "Desktop/X11/Connection.h"
#include "Desktop/X11/WindowManager.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>

ActiveWindowFilter::ActiveWindowFilter(std::function<void(WId)> onChange)
    : m_onChange(std::move(onChange))
{
    if (const auto x = X11::connection()) {
        auto cookie = xcb_get_window_attributes(x->xcb, x->root);
        if (xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(x->xcb, cookie, nullptr)) {
            // Changing the attribute replaces this client's whole mask on the root, and Qt shares
            // the connection, so its bits are read first and kept.
            const std::uint32_t mask = reply->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            std::free(reply);
            xcb_change_window_attributes(x->xcb, x->root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(x->xcb);
        }
        m_root = x->root;
        m_active = X11::atom("_NET_ACTIVE_WINDOW");
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ActiveWindowFilter::~ActiveWindowFilter()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool ActiveWindowFilter::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t" || !m_active)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    if (notify->window == m_root && notify->atom == m_active) {
        const auto front = X11::activeWindow();
        // The notification carries no window id, hence the fresh query above.
        m_onChange(front ? front->window : 0);
    }
    return false;
}
