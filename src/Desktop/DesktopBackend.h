#pragma once
#include "Desktop/Accessibility.h"
#include "Desktop/KeyChord.h"
#include "Desktop/Workspace.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DragRelease;
class QKeyEvent;
class QObject;

// What the desktop services ask of the display server. One backend serves the
// process, chosen once from Qt's platform: X11 when Qt runs on xcb; anywhere
// else (a Wayland session, offscreen) the backend that grabs no keys, types no
// keys and tracks no windows, so the hot key is refused and Enter only copies.
class DesktopBackend
{
public:
    // What a grab or a watch hands back: it lasts until destroyed.
    class Handle
    {
    public:
        virtual ~Handle() = default;
    };
    enum class KeyboardTake { taken, notViewable, refused };

    virtual ~DesktopBackend() = default;

    // The one place the session is told apart. Asked first on the main thread,
    // once the application exists.
    static DesktopBackend &current();

    // Whether a chord can be grabbed system-wide at all in this session.
    virtual bool grabsChords() const = 0;
    // onPress runs once per press. Nothing, with error saying why, when the
    // chord cannot be had.
    virtual std::unique_ptr<Handle> grabChord(const KeyChord &chord, std::function<void()> onPress,
                                              QString *error) = 0;
    // The Qt key the physical key of a key event gives in the first layout
    // with no modifier (Qt::Key_unknown for one it cannot name); nothing when
    // the session cannot tell.
    virtual std::optional<int> baseKey(const QKeyEvent &event) = 0;

    // The whole keyboard for one of our windows, while another keeps the focus.
    virtual KeyboardTake grabKeyboard(WId window) = 0;
    virtual void ungrabKeyboard() = 0;
    // onChange gets the newly active window (0 for none) at every change.
    virtual std::unique_ptr<Handle> watchActiveWindow(std::function<void(WId window)> onChange) = 0;
    virtual std::optional<RunningApp> activeWindow() = 0;
    virtual bool activate(const RunningApp &app) = 0;
    // Nothing when the server cannot be asked.
    virtual std::optional<bool> leftButtonHeld() = 0;

    // Synthetic keys.
    virtual bool typesKeys() = 0;
    virtual bool modifiersHeld() = 0;
    virtual bool postCtrlV() = 0;

    // Whether the clipboard's owner answers; done runs on the main thread
    // unless context is gone.
    virtual void checkClipboardOwner(QObject *context, std::function<void(bool readable)> done) = 0;

    // The focused element of an application; both run on the focus probe's
    // worker. false: every answer stays unknown.
    virtual bool startAccessibility() = 0;
    virtual Accessibility::Focus focusedElement(qint64 pid) = 0;

    // Keeps a drag until its receiver has finished with the data; the
    // release is the drag's child.
    virtual DragRelease *keepDrag(QObject *drag) = 0;
};
