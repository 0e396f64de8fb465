/*
 * Connects the DesktopBackend interface to the X11 helpers, mostly by passing calls straight on.
 * The rest turns Qt types into X11 ones, makes optionals of failures, and ties grabs and watches
 * to handles: a caller keeps a chord or a watch alive by holding the returned object and ends it
 * by destroying it. The clipboard check is the one call that hands its work to another thread and
 * answers later.
 */
#include "Desktop/X11/X11Backend.h"

#include "Desktop/X11/ActiveWindowFilter.h"
#include "Desktop/X11/AtSpiFocus.h"
#include "Desktop/X11/ClipboardOwner.h"
#include "Desktop/X11/Connection.h"
#include "Desktop/X11/KeyGrab.h"
#include "Desktop/X11/KeyGrabFilter.h"
#include "Desktop/X11/Keymap.h"
#include "Desktop/X11/QtKeys.h"
#include "Desktop/X11/WindowManager.h"
#include "Desktop/X11/XTestKeys.h"
#include "Desktop/X11/XdndRelease.h"
#include "Platform/Dispatch.h"

#include <QKeyEvent>
#include <QPointer>

namespace {

// How long another client may take to say what its clipboard holds before we
// leave it unread.
constexpr int ownerAnswerMs = 500;

// Takes over a grab that grabChord() has already made. The destructor body runs before the members
// go, so the key is released on the server while the filter is still installed.
class ChordGrab : public DesktopBackend::Handle
{
public:
    ChordGrab(const X11::KeyGrab &grab, std::function<void()> onPress)
        : m_grab(grab)
        , m_filter(grab, std::move(onPress))
    {
    }
    ~ChordGrab() override { X11::ungrabKey(m_grab); }

private:
    const X11::KeyGrab m_grab;
    KeyGrabFilter m_filter;
};

// Watches for as long as it lives; the work is in the filter it owns.
class ActiveWindowWatch : public DesktopBackend::Handle
{
public:
    explicit ActiveWindowWatch(std::function<void(WId)> onChange)
        : m_filter(std::move(onChange))
    {
    }

private:
    ActiveWindowFilter m_filter;
};

}

std::unique_ptr<DesktopBackend::Handle> X11Backend::grabChord(const KeyChord &chord, std::function<void()> onPress,
                                                              QString *error)
{
    // The keypad bit picks the keysym here, since modifierMask() has no bit for it: Ctrl with
    // keypad 1 becomes XK_KP_1 with ControlMask.
    const auto keysym = X11::keysym(chord.key, chord.modifiers & Qt::KeypadModifier);
    if (!keysym) {
        if (error)
            *error = QStringLiteral("the key is not on this keyboard");
        return nullptr;
    }
    // A failed grab leaves before a ChordGrab exists, so nothing is ungrabbed that was never held.
    const auto grabbed = X11::grabKey(*keysym, X11::modifierMask(chord.modifiers), error);
    if (!grabbed)
        return nullptr;
    return std::make_unique<ChordGrab>(*grabbed, std::move(onPress));
}

std::optional<int> X11Backend::baseKey(const QKeyEvent &event)
{
    // On X11 the native scan code is the X keycode. A key with no keysym gives nothing, while a
    // keysym that qtKey() does not know still gives a value, Qt::Key_unknown.
    const auto keysym = X11::baseKeysym(event.nativeScanCode());
    return keysym ? std::optional<int>(X11::qtKey(*keysym)) : std::nullopt;
}

DesktopBackend::KeyboardTake X11Backend::grabKeyboard(WId window)
{
    return X11::grabKeyboard(std::uint32_t(window));
}

void X11Backend::ungrabKeyboard()
{
    X11::ungrabKeyboard();
}

std::unique_ptr<DesktopBackend::Handle> X11Backend::watchActiveWindow(std::function<void(WId)> onChange)
{
    return std::make_unique<ActiveWindowWatch>(std::move(onChange));
}

std::optional<RunningApp> X11Backend::activeWindow()
{
    return X11::activeWindow();
}

bool X11Backend::activate(const RunningApp &app)
{
    return X11::activate(app);
}

std::optional<bool> X11Backend::leftButtonHeld()
{
    bool known = false;
    const bool held = X11::leftButtonHeld(&known);
    // Keeps "not held" apart from "could not ask", which a bare bool would merge.
    return known ? std::optional<bool>(held) : std::nullopt;
}

bool X11Backend::typesKeys()
{
    return X11::xtestAvailable();
}

bool X11Backend::modifiersHeld()
{
    return X11::modifiersHeld();
}

bool X11Backend::postCtrlV()
{
    return X11::postCtrlV();
}

void X11Backend::checkClipboardOwner(QObject *context, std::function<void(bool)> done)
{
    // Asked of the server even when Qt believes the clipboard is ours: that
    // belief can lag behind another client's take-over.
    QPointer<QObject> guard(context);
    // The wait for the clipboard's owner can last up to ownerAnswerMs, so it happens off the
    // calling thread. The guard is only tested back in Dispatch::main, right before done runs; if
    // context has been destroyed by then, done is never called.
    Dispatch::async(Dispatch::QoS::userInteractive, [guard, done = std::move(done)] {
        const bool readable = !X11::clipboardOwnerHangs(ownerAnswerMs);
        Dispatch::main([guard, done, readable] {
            if (guard)
                done(readable);
        });
    });
}

bool X11Backend::startAccessibility()
{
    return X11::atSpiStart();
}

Accessibility::Focus X11Backend::focusedElement(qint64 pid)
{
    return X11::atSpiFocus(pid);
}

DragRelease *X11Backend::keepDrag(QObject *drag)
{
    // Order matters: both atoms are plain integers, so swapping status and finished would still
    // compile.
    return new XdndRelease(drag, {X11::atom("XdndStatus"), X11::atom("XdndFinished")});
}
