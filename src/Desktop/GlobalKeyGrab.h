#pragma once
#include "Desktop/DesktopBackend.h"
#include "Desktop/KeyChord.h"

#include <QObject>
#include <QString>

#include <memory>

// A system-wide key chord: on X11 a passive grab on the root window through
// Qt's own connection. While our own window holds the keyboard grab the chord
// arrives there instead, so it is matched on every window of ours too.
// Without an X11 display every grab is refused.
class GlobalKeyGrab : public QObject
{
    Q_OBJECT
public:
    explicit GlobalKeyGrab(QObject *parent = nullptr);
    ~GlobalKeyGrab() override;

    // Whether this session lets any chord be grabbed at all.
    static bool available();

    // Ctrl, Alt, Shift and Meta (Super) count. Grabs the four Caps/Num Lock
    // variants and checks each: when the server refuses one (BadAccess:
    // another client holds the chord) nothing stays grabbed, error says why
    // and the result is false.
    bool grab(const KeyChord &chord, QString *error);
    void ungrab();
    bool isGrabbed() const { return m_chord != nullptr; }

signals:
    // Once per press; auto-repeat while the chord is held does not count.
    void pressed();

private:
    std::unique_ptr<DesktopBackend::Handle> m_chord;
};
