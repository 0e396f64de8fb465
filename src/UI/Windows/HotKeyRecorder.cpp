#include "UI/Windows/HotKeyRecorder.h"

#include "Desktop/KeyboardMap.h"
#include "HotKey/CarbonKeys.h"
#include "UI/Kit/TextLabel.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>

#include <array>
#include <utility>

namespace {

struct FKey
{
    std::uint32_t keyCode;
    const char *name;
};

// The stored key codes of F1 to F20.
constexpr std::array<FKey, 20> fKeys{{
    {122, "F1"}, {120, "F2"}, {99, "F3"}, {118, "F4"}, {96, "F5"}, {97, "F6"}, {98, "F7"},
    {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"}, {105, "F13"}, {107, "F14"},
    {113, "F15"}, {106, "F16"}, {64, "F17"}, {79, "F18"}, {80, "F19"}, {90, "F20"},
}};

const char *fKeyName(std::uint32_t keyCode)
{
    for (const FKey &f : fKeys)
        if (f.keyCode == keyCode)
            return f.name;
    return nullptr;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch: return true;
    default: return false;
    }
}

QString keyName(std::uint32_t keyCode, int key, int qtKey)
{
    switch (keyCode) {
    case 36: return QStringLiteral("Return");
    case 48: return QStringLiteral("Tab");
    case 49: return QStringLiteral("Space");
    case 51: return QStringLiteral("Backspace");
    default: break;
    }
    if (const char *name = fKeyName(keyCode))
        return QString::fromLatin1(name);
    // Qt's keys of Latin-1 characters are the characters.
    if ((key > 0x20 && key < 0x7f) || (key >= 0xa0 && key <= 0xff))
        return QString(QChar(char16_t(key))).toUpper();
    const QString named = QKeySequence(qtKey).toString(QKeySequence::PortableText);
    return named.isEmpty() ? QStringLiteral("?") : named;
}

}

// The prompt: whatever takes it away (the window manager's close or
// minimise, a hide) cancels the recording, so the program never stays
// without a hot key and with its keys taken by a prompt out of sight.
class HotKeyRecorder::Panel : public QWidget
{
public:
    explicit Panel(std::function<void()> onGone)
        : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
        , m_onGone(std::move(onGone))
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setWindowTitle(QStringLiteral("Record shortcut"));
        // Wider than 340: the modifiers' names are longer than their symbols,
        // and the prompt keeps its three lines.
        setFixedSize(400, 120);
        auto *label = textLabel(this,
                                QStringLiteral("Press the shortcut you want.\nUse Super, Alt or Ctrl with a key (or "
                                               "an F-key).\nEsc cancels."),
                                Theme::font(15));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(20, 20, 360, 70);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->accept();
        gone();
    }
    void hideEvent(QHideEvent *) override { gone(); }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange && isMinimized())
            gone();
        QWidget::changeEvent(event);
    }

private:
    void gone()
    {
        if (m_onGone)
            std::exchange(m_onGone, nullptr)();
    }

    std::function<void()> m_onGone;
};

HotKeyRecorder::HotKeyRecorder(QObject *parent) : QObject(parent), beep([] { QApplication::beep(); }) {}

HotKeyRecorder::~HotKeyRecorder()
{
    if (m_monitoring)
        qApp->removeEventFilter(this);
    delete m_panel;
}

HotKeyRecorder::Reading HotKeyRecorder::read(int key, int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Escape || qtKey == Qt::Key_Escape)
        return {Reading::Kind::cancelled, {}};
    if (isModifierKey(key) || isModifierKey(qtKey))
        return {Reading::Kind::ignored, {}};
    const std::optional<std::uint32_t> keyCode = CarbonKeys::keyCode(key, modifiers & Qt::KeypadModifier);
    if (!keyCode)
        return {Reading::Kind::refused, {}};

    const std::uint32_t mask = CarbonKeys::modifiers(modifiers);
    // Labels read Super, Ctrl, Alt, Shift, as the tray menu's presets do.
    QString label;
    if (modifiers & Qt::MetaModifier)
        label += QStringLiteral("Super+");
    if (modifiers & Qt::ControlModifier)
        label += QStringLiteral("Ctrl+");
    if (modifiers & Qt::AltModifier)
        label += QStringLiteral("Alt+");
    if (modifiers & Qt::ShiftModifier)
        label += QStringLiteral("Shift+");
    const bool chord = mask & (CarbonKeys::controlMask | CarbonKeys::altMask | CarbonKeys::superMask);
    if (!chord && !fKeyName(*keyCode))
        return {Reading::Kind::refused, {}};
    return {Reading::Kind::recorded, Combo{*keyCode, mask, label + keyName(*keyCode, key, qtKey)}};
}

void HotKeyRecorder::record(std::function<void(std::optional<Combo>)> completion)
{
    finish(std::nullopt);
    m_onDone = std::move(completion);

    auto *panel = new Panel([this] { finish(std::nullopt); });
    WindowPlacement::centre(panel);
    m_panel = panel;
    WindowPlacement::front(panel);

    // Every key press the program receives is the recording's.
    qApp->installEventFilter(this);
    m_monitoring = true;
}

bool HotKeyRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // No shortcut of any window fires meanwhile.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        event->accept();
        handle(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void HotKeyRecorder::handle(QKeyEvent *event)
{
    // The physical key in the layout's first group; where the session cannot
    // tell (and in tests), the key Qt saw.
    const int key = KeyboardMap::baseKey(*event).value_or(event->key());
    const Reading reading = read(key, event->key(), event->modifiers());
    switch (reading.kind) {
    case Reading::Kind::ignored: return;
    case Reading::Kind::cancelled: finish(std::nullopt); return;
    case Reading::Kind::refused:
        if (beep)
            beep();
        return;
    case Reading::Kind::recorded: finish(reading.combo); return;
    }
}

void HotKeyRecorder::finish(std::optional<Combo> combo)
{
    // Taken first: hiding the prompt below comes back here.
    auto done = std::exchange(m_onDone, nullptr);
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    if (QWidget *panel = m_panel) {
        m_panel = nullptr;
        panel->hide();
        panel->deleteLater();
    }
    if (done)
        done(std::move(combo));
}
