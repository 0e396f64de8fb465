#pragma once
#include "Desktop/DesktopBackend.h"

// The desktop services on an X11 display, through Qt's own connection (and,
// where a request must not wait on the GUI thread, one of their own).
class X11Backend : public DesktopBackend
{
public:
    bool grabsChords() const override { return true; }
    std::unique_ptr<Handle> grabChord(const KeyChord &chord, std::function<void()> onPress, QString *error) override;
    std::optional<int> baseKey(const QKeyEvent &event) override;

    KeyboardTake grabKeyboard(WId window) override;
    void ungrabKeyboard() override;
    std::unique_ptr<Handle> watchActiveWindow(std::function<void(WId)> onChange) override;
    std::optional<RunningApp> activeWindow() override;
    bool activate(const RunningApp &app) override;
    std::optional<bool> leftButtonHeld() override;

    bool typesKeys() override;
    bool modifiersHeld() override;
    bool postCtrlV() override;

    void checkClipboardOwner(QObject *context, std::function<void(bool)> done) override;

    bool startAccessibility() override;
    Accessibility::Focus focusedElement(qint64 pid) override;

    DragRelease *keepDrag(QObject *drag) override;
};
