/*
 * Turns a stored key code and modifier mask into one X11 key grab and passes its presses on to
 * onPress. The grab object is the whole state: a shortcut is registered exactly while m_grab is
 * non-null.
 */
#include "HotKey/HotKey.h"

#include "Desktop/GlobalKeyGrab.h"
#include "HotKey/CarbonKeys.h"
#include "Platform/SystemLog.h"

HotKey::HotKey(QObject *parent)
    : QObject(parent)
{
}

HotKey::~HotKey() = default;

bool HotKey::available()
{
    return GlobalKeyGrab::available();
}

bool HotKey::registerKey(std::uint32_t keyCode, std::uint32_t modifiers)
{
    // The earlier grab goes first, so a call that fails leaves no shortcut at all.
    unregister();
    const auto chord = CarbonKeys::toChord(keyCode, modifiers);
    if (!chord) {
        SystemLog::line(QStringLiteral("XGrabKey failed: key code %1 with modifiers %2 has no X11 key")
                            .arg(keyCode)
                            .arg(modifiers));
        return false;
    }
    auto grab = std::make_unique<GlobalKeyGrab>();
    QString error;
    if (!grab->grab(*chord, &error)) {
        SystemLog::line(QStringLiteral("XGrabKey failed: %1 (hotkey already taken?)").arg(error));
        return false;
    }
    connect(grab.get(), &GlobalKeyGrab::pressed, this, &HotKey::press);
    // Kept only once the grab succeeded; on the failure path the local pointer destroys it.
    m_grab = std::move(grab);
    return true;
}

void HotKey::unregister()
{
    m_grab.reset();
}

bool HotKey::isRegistered() const
{
    return m_grab != nullptr;
}

void HotKey::press()
{
    const Instant now = std::chrono::steady_clock::now();
    if (onPress)
        onPress(now);
}
