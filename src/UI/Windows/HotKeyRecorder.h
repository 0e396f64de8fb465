#pragma once
#include "Debug/DebugFlags.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;

// Records the next shortcut the user presses as the global hot key: a small
// floating window asks for it while every key press the program receives is
// taken for the recording. One instance for the life of the program. GUI
// thread only.
class HotKeyRecorder : public QObject
{
public:
    using Combo = DebugFlags::HotKeyCombo;

    // What one key press means to a recording.
    struct Reading
    {
        enum class Kind {
            ignored,   // a modifier alone: keep waiting, quietly
            cancelled, // Escape, with or without modifiers
            refused,   // not a shortcut: beep and keep waiting
            recorded,
        };
        Kind kind = Kind::ignored;
        Combo combo; // when recorded
    };

    explicit HotKeyRecorder(QObject *parent = nullptr);
    ~HotKeyRecorder() override;

    // Starts a recording; a running one is cancelled first (its completion
    // gets nothing). The completion is called once, later: with the combination,
    // or with nothing when the user cancelled (Escape, or closing the window).
    void record(std::function<void(std::optional<Combo>)> completion);
    bool isRecording() const { return bool(m_onDone); }
    // The prompt window while recording.
    QWidget *panel() const { return m_panel; }

    // The rule, on the Qt key of the physical key in the first layout without
    // modifiers, the Qt key of the press (for names and modifier keys) and the
    // modifiers held (Qt::KeypadModifier for a key of the keypad).
    static Reading read(int key, int qtKey, Qt::KeyboardModifiers modifiers);

    // Seam: the refusal's sound.
    std::function<void()> beep;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Panel;

    void handle(QKeyEvent *event);
    void finish(std::optional<Combo> combo);

    QPointer<QWidget> m_panel;
    bool m_monitoring = false;
    std::function<void(std::optional<Combo>)> m_onDone;
};
