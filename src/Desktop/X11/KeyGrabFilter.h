#pragma once
#include "Desktop/X11/KeyGrab.h"

#include <QAbstractNativeEventFilter>

#include <functional>

// Sees the grabbed chord among the X events Qt receives: on the root window
// (the passive grab) and on every window of ours (while one holds the
// keyboard). A matching press or release is answered as handled, whether or
// not anyone listens, so it never reaches a window as typing.
class KeyGrabFilter : public QAbstractNativeEventFilter
{
public:
    // Installs itself; onPress runs once per press (auto-repeat while the
    // chord is held does not count).
    KeyGrabFilter(const X11::KeyGrab &grab, std::function<void()> onPress);
    ~KeyGrabFilter() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    const X11::KeyGrab m_grab;
    const std::function<void()> m_onPress;
    bool m_held = false;
    std::uint32_t m_releaseTime = 0;
};
