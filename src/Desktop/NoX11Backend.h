#pragma once
#include "Desktop/DesktopBackend.h"

// The desktop services where Qt does not run on X11: no chord can be grabbed,
// no key typed and no window tracked (the copy-only path). The clipboard is
// Qt's own, so it is always readable; a drag stays for the time limit.
class NoX11Backend : public DesktopBackend
{
public:
    bool grabsChords() const override { return false; }
    std::unique_ptr<Handle> grabChord(const KeyChord &chord, std::function<void()> onPress, QString *error) override;
    std::optional<int> baseKey(const QKeyEvent &) override { return std::nullopt; }

    KeyboardTake grabKeyboard(WId) override { return KeyboardTake::refused; }
    void ungrabKeyboard() override {}
    std::unique_ptr<Handle> watchActiveWindow(std::function<void(WId)>) override { return nullptr; }
    std::optional<RunningApp> activeWindow() override { return std::nullopt; }
    bool activate(const RunningApp &) override { return false; }
    std::optional<bool> leftButtonHeld() override { return std::nullopt; }

    bool typesKeys() override { return false; }
    bool modifiersHeld() override { return false; }
    bool postCtrlV() override { return false; }

    void checkClipboardOwner(QObject *context, std::function<void(bool)> done) override;

    bool startAccessibility() override { return false; }
    Accessibility::Focus focusedElement(qint64) override { return Accessibility::Focus::unknown; }

    DragRelease *keepDrag(QObject *drag) override;
};
