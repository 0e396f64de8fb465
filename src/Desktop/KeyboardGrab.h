#pragma once
#include "Desktop/DesktopBackend.h"

#include <QObject>

#include <cstdint>
#include <memory>

// How a window that never takes the focus still gets the typing: an active
// keyboard grab on it, while the application the user came from keeps the X
// focus. Also tells when the user activates another window. Without an X11
// display nothing can be grabbed and nothing is watched.
class KeyboardGrab : public QObject
{
    Q_OBJECT
public:
    using Result = DesktopBackend::KeyboardTake;

    explicit KeyboardGrab(QObject *parent = nullptr);
    ~KeyboardGrab() override;

    // One attempt. notViewable: the window is not mapped yet (try again);
    // refused: another client holds the keyboard, or there is no X11.
    Result take(std::uint32_t window);
    // Lets the keyboard go at once (the request is flushed before returning).
    void release();
    bool held() const { return m_held; }

signals:
    // _NET_ACTIVE_WINDOW changed; 0 when no window is active.
    void activeWindowChanged(std::uint32_t window);

private:
    std::unique_ptr<DesktopBackend::Handle> m_watch;
    bool m_held = false;
};
