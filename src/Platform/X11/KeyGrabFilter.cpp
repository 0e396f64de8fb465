/*
 * Turns the raw X events of one keycode into one callback per physical press. The filter registers
 * itself with the application when constructed, so that must exist first.
 */
#include "Platform/X11/KeyGrabFilter.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

KeyGrabFilter::KeyGrabFilter(std::uint8_t keycode, std::uint16_t modifiers, std::uint16_t numLock,
                             std::function<void()> onPress)
    : m_keycode(keycode)
    , m_modifiers(modifiers)
    , m_numLock(numLock)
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
    if (key->detail != m_keycode)
        return false;
    // Drops the pointer button bits above the low eight, then Caps Lock and Num Lock: Control with
    // Caps Lock is 4 + 2 = 6 and becomes 4, matching m_modifiers of 4.
    const std::uint16_t state = key->state & 0xff & ~(XCB_MOD_MASK_LOCK | m_numLock);
    if (type == XCB_KEY_RELEASE) {
        // Modifiers are not compared here, as they may be let go before the key; a release without
        // an accepted press goes on to others.
        if (!m_held)
            return false;
        m_held = false;
        m_releaseTime = key->time;
        return true;
    }
    if (state != m_modifiers)
        return false;
    // Auto-repeat: a press while held, or one stamped with the time of the
    // release just before it.
    const bool repeat = m_held || (m_releaseTime && key->time == m_releaseTime);
    m_held = true;
    if (!repeat && m_onPress)
        m_onPress();
    return true;
}
