#pragma once
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class KeyGrabFilter;

// A system-wide key chord: a passive grab on the X root window through Qt's
// own connection. While our own window holds the keyboard grab the chord
// arrives there instead, so it is matched on every window of ours too.
// Without an X11 display every grab is refused.
class GlobalKeyGrab : public QObject
{
    Q_OBJECT
public:
    explicit GlobalKeyGrab(QObject *parent = nullptr);
    ~GlobalKeyGrab() override;

    // keysym and core modifier mask (ShiftMask, ControlMask, Mod1Mask for Alt,
    // Mod4Mask for Super). Grabs the four Caps/Num Lock variants and checks
    // each: when the server refuses one (BadAccess: another client holds the
    // chord) nothing stays grabbed, error says why and the result is false.
    bool grab(std::uint32_t keysym, std::uint16_t modifiers, QString *error);
    void ungrab();
    bool isGrabbed() const { return m_keycode != 0; }

signals:
    // Once per press; auto-repeat while the chord is held does not count.
    void pressed();

private:
    std::uint8_t m_keycode = 0;
    std::uint16_t m_modifiers = 0;
    std::uint16_t m_numLock = 0;
    std::unique_ptr<KeyGrabFilter> m_filter;
};
