/*
 * Couples a keyboard grab to this object's lifetime and relays window changes from the backend as
 * a signal.
 */
#include "Desktop/KeyboardGrab.h"

KeyboardGrab::KeyboardGrab(QObject *parent)
    : QObject(parent)
    , m_watch(DesktopBackend::current().watchActiveWindow(
          [this](WId window) { emit activeWindowChanged(window); }))
{
}

KeyboardGrab::~KeyboardGrab()
{
    release();
}

KeyboardGrab::Result KeyboardGrab::take(WId window)
{
    if (!window)
        return Result::refused;
    const Result result = DesktopBackend::current().grabKeyboard(window);
    if (result == Result::taken)
        m_held = true;
    return result;
}

void KeyboardGrab::release()
{
    // Without a successful take there is nothing to give back, so repeated calls, including the
    // destructor's, send no request.
    if (!m_held)
        return;
    m_held = false;
    DesktopBackend::current().ungrabKeyboard();
}
