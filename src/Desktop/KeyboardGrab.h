#pragma once
#include "Desktop/DesktopBackend.h"

#include <QObject>
#include <qwindowdefs.h>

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
    Result take(WId window);
    // Lets the keyboard go at once (the request is flushed before returning).
    void release();
    bool held() const { return m_held; }

signals:
    // The user activated another window; 0 when none is active.
    void activeWindowChanged(WId window);

private:
    std::unique_ptr<DesktopBackend::Handle> m_watch;
    bool m_held = false;
};
