#include "Platform/GlobalKeyGrab.h"

#include "Platform/X11/KeyGrab.h"
#include "Platform/X11/KeyGrabFilter.h"

GlobalKeyGrab::GlobalKeyGrab(QObject *parent)
    : QObject(parent)
{
}

GlobalKeyGrab::~GlobalKeyGrab()
{
    ungrab();
}

bool GlobalKeyGrab::grab(std::uint32_t keysym, std::uint16_t modifiers, QString *error)
{
    ungrab();
    const auto grabbed = X11::grabKey(keysym, modifiers, error);
    if (!grabbed)
        return false;
    m_keycode = grabbed->keycode;
    m_modifiers = grabbed->modifiers;
    m_numLock = grabbed->numLock;
    m_filter = std::make_unique<KeyGrabFilter>(m_keycode, m_modifiers, m_numLock, [this] { emit pressed(); });
    return true;
}

void GlobalKeyGrab::ungrab()
{
    if (!m_keycode)
        return;
    X11::ungrabKey({m_keycode, m_modifiers, m_numLock});
    m_keycode = 0;
    m_filter.reset();
}
