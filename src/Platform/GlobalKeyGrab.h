#pragma once
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

#include <cstdint>

// A system-wide key chord: a passive grab on the X root window through Qt's
// own connection, seen by a native event filter. While our own window holds
// the keyboard grab the chord arrives there instead, so it is matched on every
// window of ours too.
class GlobalKeyGrab : public QObject, public QAbstractNativeEventFilter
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

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // Once per press; auto-repeat while the chord is held does not count.
    void pressed();

private:
    std::uint16_t numLockMask() const;

    std::uint8_t m_keycode = 0;
    std::uint16_t m_modifiers = 0;
    std::uint16_t m_numLock = 0;
    bool m_held = false;
    std::uint32_t m_releaseTime = 0;
};
