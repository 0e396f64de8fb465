#include "Desktop/X11/KeyGrabFilter.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

KeyGrabFilter::KeyGrabFilter(const X11::KeyGrab &grab, std::function<void()> onPress)
    : m_grab(grab)
    , m_onPress(std::move(onPress))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

KeyGrabFilter::~KeyGrabFilter()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool KeyGrabFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Key press and release events share one layout.
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (key->detail != m_grab.keycode)
        return false;
    const std::uint16_t state = key->state & 0xff & ~(XCB_MOD_MASK_LOCK | m_grab.numLock);
    if (type == XCB_KEY_RELEASE) {
        m_releaseTime = key->time;
        if (!m_held)
            return false;
        m_held = false;
        return true;
    }
    if (state != m_grab.modifiers)
        return false;
    // Auto-repeat: a press while held, or one stamped with the time of the
    // release just before it.
    const bool repeat = m_held || (m_releaseTime && key->time == m_releaseTime);
    // A first press through the keyboard grab of a window of ours, not the
    // chord's own grab: the window lets the keyboard go when the chord hides
    // it, before the key is let go, and the release then goes to another
    // client. Not held, or the next press would pass for a repeat.
    m_held = repeat || key->event == m_grab.root;
    if (!repeat && m_onPress)
        m_onPress();
    return true;
}
