#include "Platform/KeyboardGrab.h"

#include "Platform/Workspace.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>

class KeyboardGrab::Filter : public QAbstractNativeEventFilter
{
public:
    Filter(KeyboardGrab *owner, std::uint32_t root, std::uint32_t activeAtom)
        : m_owner(owner), m_root(root), m_active(activeAtom)
    {
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->window == m_root && notify->atom == m_active) {
            const auto front = Workspace::frontmost();
            emit m_owner->activeWindowChanged(front ? front->window : 0);
        }
        return false;
    }

private:
    KeyboardGrab *m_owner;
    std::uint32_t m_root;
    std::uint32_t m_active;
};

KeyboardGrab::KeyboardGrab(QObject *parent)
    : QObject(parent)
{
    const auto x = Workspace::x11();
    if (!x)
        return;
    // Property changes of the root window, added to whatever Qt selected.
    auto cookie = xcb_get_window_attributes(x->connection, x->root);
    if (xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(x->connection, cookie, nullptr)) {
        const std::uint32_t mask = reply->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(reply);
        xcb_change_window_attributes(x->connection, x->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(x->connection);
    }
    m_filter = new Filter(this, x->root, Workspace::atom("_NET_ACTIVE_WINDOW"));
    QCoreApplication::instance()->installNativeEventFilter(m_filter);
}

KeyboardGrab::~KeyboardGrab()
{
    release();
    if (m_filter) {
        QCoreApplication::instance()->removeNativeEventFilter(m_filter);
        delete m_filter;
    }
}

KeyboardGrab::Result KeyboardGrab::take(std::uint32_t window)
{
    const auto x = Workspace::x11();
    if (!x || !window)
        return Result::refused;
    auto cookie = xcb_grab_keyboard(x->connection, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                    XCB_GRAB_MODE_ASYNC);
    xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(x->connection, cookie, nullptr);
    const int status = reply ? reply->status : -1;
    std::free(reply);
    if (status == XCB_GRAB_STATUS_SUCCESS) {
        m_held = true;
        return Result::taken;
    }
    return status == XCB_GRAB_STATUS_NOT_VIEWABLE ? Result::notViewable : Result::refused;
}

void KeyboardGrab::release()
{
    if (!m_held)
        return;
    m_held = false;
    if (const auto x = Workspace::x11()) {
        xcb_ungrab_keyboard(x->connection, XCB_CURRENT_TIME);
        xcb_flush(x->connection);
    }
}
