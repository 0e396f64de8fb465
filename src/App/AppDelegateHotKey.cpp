// The hot key: registered, refused, recorded, and kept in step with the settings.
#include "App/AppDelegate.h"

#include "EventLog/Metrics.h"
#include "Insert/Toast.h"
#include "Platform/SystemLog.h"

#include <QJsonObject>
#include <QPointer>

namespace {

// The toast after the system refused the setting: the fallback now in force,
// or that there is none.
QString hotKeyRefusedText(const DebugFlags::HotKeyCombo &refused, const DebugFlags::HotKeyCombo &fallback,
                          bool fallbackTaken)
{
    if (fallbackTaken)
        return QStringLiteral("The system refused ") + refused.label + QStringLiteral(". Using ") + fallback.label
             + QStringLiteral(" instead.");
    const QString what = fallback == refused ? refused.label : refused.label + QStringLiteral(" and ") + fallback.label;
    return QStringLiteral("The system refused ") + what
         + QStringLiteral(". No shortcut is set: record one from the tray menu, Hotkey › Record custom shortcut…");
}

}

void AppDelegate::registerHotKey()
{
    const DebugFlags::HotKeyCombo setting = DebugFlags::hotKey();
    const bool grabs = HotKey::available();
    const bool ok = grabs && m_hotKey.registerKey(setting.keyCode, setting.modifiers);
    Metrics::log(QStringLiteral("hotkey_registered"), {{"ok", ok}, {"combo", setting.label}});
    if (ok) {
        m_registeredHotKey = setting;
        m_refusedHotKey.reset();
        return;
    }
    m_refusedHotKey = setting;
    if (!grabs) {
        // No fallback can be had either: the panel opens from a second start.
        Toast::show(noGlobalKeysText(), 8);
        return;
    }
    const DebugFlags::HotKeyCombo fallback = m_registeredHotKey.value_or(DebugFlags::HotKeyCombo{});
    // The refused combination is no fallback: it would be refused again.
    const bool fellBack = !(fallback == setting) && m_hotKey.registerKey(fallback.keyCode, fallback.modifiers);
    if (fellBack) {
        m_registeredHotKey = fallback;
    } else {
        m_refusedHotKey = fallback;
        SystemLog::line(QStringLiteral("no hot key: %1 was refused too").arg(fallback.label));
    }
    Toast::show(hotKeyRefusedText(setting, fallback, fellBack), fellBack ? 4 : 8);
    if (!(fallback == setting))
        DebugFlags::setHotKey(fallback);
}

void AppDelegate::chooseHotKey(const DebugFlags::HotKeyCombo &combo)
{
    m_refusedHotKey.reset();
    if (DebugFlags::hotKey() == combo && m_registeredHotKey == combo)
        return;
    if (DebugFlags::hotKey() == combo)
        registerHotKey();
    else
        DebugFlags::setHotKey(combo);
}

void AppDelegate::recordHotKey()
{
    QPointer<AppDelegate> self(this);
    // Released after the recorder started: starting cancels a running
    // recording, whose completion takes the hot key back.
    m_recorder.record([self](std::optional<DebugFlags::HotKeyCombo> combo) {
        if (self)
            self->hotKeyRecorded(combo);
    });
    m_hotKey.unregister();
}

void AppDelegate::hotKeyRecorded(const std::optional<DebugFlags::HotKeyCombo> &combo)
{
    if (!combo || *combo == DebugFlags::hotKey()) {
        registerHotKey();
        return;
    }
    m_refusedHotKey.reset();
    DebugFlags::setHotKey(*combo);
}

void AppDelegate::settingsDidChange()
{
    if (!m_loadedStress || *m_loadedStress != DebugFlags::stressIndex())
        reloadIndex();
    if (m_recorder.isRecording())
        return; // the recording's end registers
    const DebugFlags::HotKeyCombo setting = DebugFlags::hotKey();
    if (m_registeredHotKey != setting && m_refusedHotKey != setting)
        registerHotKey();
}
