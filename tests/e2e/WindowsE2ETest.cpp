// The program's own windows as the window manager sees them: what minimising
// them does, how they come back, and what their title bars show.
#include "App/AppDelegate.h"
#include "App/AppIdentity.h"
#include "Debug/DebugFlags.h"
#include "Insert/Toast.h"
#include "Platform/Environment.h"
#include "support/ClosedPort.h"
#include "support/FreshStart.h"
#include "Desktop.h"

#include "Desktop/X11/Connection.h"
#include "UI/Windows/AccessibilityGuide.h"
#include "UI/Windows/HotKeyRecorder.h"
#include "UI/Windows/OnboardingWindow.h"
#include "UI/Kit/WindowPlacement.h"
#include "support/Spin.h"

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

std::uint32_t idOf(QWidget *window) { return std::uint32_t(window->winId()); }

// Reads a property of 32-bit items, up to 65536 of them, enough for an icon's pixels. A missing
// property or one of another type has format 0 or no data, so the list is empty.
QList<std::uint32_t> card32s(std::uint32_t window, const char *name, std::uint32_t type)
{
    const auto x = X11::connection();
    auto cookie = xcb_get_property(x->xcb, 0, window, X11::atom(name), type, 0, 1 << 16);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(x->xcb, cookie, nullptr);
    QList<std::uint32_t> values;
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        // The length is in bytes: 16 bytes give 4 values. They are copied here because the reply
        // is freed next.
        values = QList<std::uint32_t>(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// ICCCM: 1 normal, 3 iconic; 0 before the window manager took the window.
std::uint32_t wmState(QWidget *window)
{
    // The state is the property's first item; value(0) also gives 0 when the list is empty.
    return card32s(idOf(window), "WM_STATE", X11::atom("WM_STATE")).value(0);
}

// What the user's minimise sends (ICCCM 4.1.4), as a taskbar or a key binding would.
void minimise(QWidget *window)
{
    const auto x = X11::connection();
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = idOf(window);
    event.type = X11::atom("WM_CHANGE_STATE");
    event.data.data32[0] = 3; // IconicState
    // Goes to the root window with the substructure masks, because that is where a window manager
    // listens for such requests.
    xcb_send_event(x->xcb, 0, x->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    // xcb buffers requests, so without the flush the message could stay unsent while the test
    // waits for its effect.
    xcb_flush(x->xcb);
}

// The value carries no terminating zero, so its length is passed along. A missing property gives
// an empty string.
QString utf8Property(QWidget *window, const char *name)
{
    const auto x = X11::connection();
    auto cookie = xcb_get_property(x->xcb, 0, idOf(window), X11::atom(name), X11::atom("UTF8_STRING"), 0, 1024);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(x->xcb, cookie, nullptr);
    QString text;
    if (reply)
        text = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                 xcb_get_property_value_length(reply));
    std::free(reply);
    return text;
}

class WindowsE2E : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
    // window manager.
    void SetUp() override { ASSERT_TRUE(E2e::waitForWindowManager()); }

    static bool managed(QWidget *window)
    {
        // Both sides must agree: the window manager has set the normal state, and Qt has the
        // window exposed. A minimised window has state 3 and fails the first half.
        return spinUntil([&] { return wmState(window) == 1 && window->windowHandle()->isExposed(); });
    }
};

}

TEST_F(WindowsE2E, MinimisingTheRecorderCancelsTheRecordingAndLetsKeysThroughAgain)
{
    // Receives a key at the end: if the recorder still swallowed keys then, its text would stay
    // empty.
    QLineEdit other;
    other.show();
    ASSERT_TRUE(managed(&other));

    HotKeyRecorder recorder;
    std::vector<std::optional<DebugFlags::HotKeyCombo>> results;
    recorder.record([&](std::optional<DebugFlags::HotKeyCombo> combo) { results.push_back(combo); });
    QWidget *panel = recorder.panel();
    ASSERT_TRUE(panel && managed(panel));

    // The client message sent as is, whatever the title bar offers.
    minimise(panel);
    ASSERT_TRUE(spinUntil([&] { return !results.empty(); }));
    // Exactly one call, with no combination: a second callback or a recorded key would fail here.
    EXPECT_EQ(results, (std::vector<std::optional<DebugFlags::HotKeyCombo>>{std::nullopt}));
    EXPECT_FALSE(recorder.isRecording());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // Delivered straight to the widget, so the outcome does not depend on which window has the
    // focus.
    QApplication::sendEvent(&other, &press);
    EXPECT_EQ(other.text(), "a");
}

TEST_F(WindowsE2E, BringingAMinimisedWindowForwardRestoresIt)
{
    QWidget window;
    window.setWindowTitle("A window");
    window.resize(300, 200);
    WindowPlacement::front(&window);
    ASSERT_TRUE(managed(&window));
    minimise(&window);
    // Waiting for the iconic state first means the normal state found below comes from the restore
    // and is not left over from before.
    ASSERT_TRUE(spinUntil([&] { return wmState(&window) == 3; }));

    WindowPlacement::front(&window);
    EXPECT_TRUE(managed(&window));
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(WindowsE2E, EachWindowHasItsOwnTitleAndTheProgramsIcon)
{
    AppIdentity::apply();
    HotKeyRecorder recorder;
    recorder.record([](std::optional<DebugFlags::HotKeyCombo>) {});
    OnboardingWindow welcome;
    welcome.show({}, {});
    // Makes the guide see the permission as not granted, whatever the machine would answer.
    AccessibilityGuide::seams().trusted = [] { return false; };
    AccessibilityGuide::show();

    for (const auto &[window, title] : {std::pair<QWidget *, QString>{recorder.panel(), "Record shortcut"},
                                        {welcome.window(), "Gorvane"},
                                        {AccessibilityGuide::window(), "Turn on Accessibility"}}) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(window && managed(window));
        EXPECT_EQ(utf8Property(window, "_NET_WM_NAME"), title);
        // Width, height, then that many ARGB pixels.
        const QList<std::uint32_t> icon = card32s(idOf(window), "_NET_WM_ICON", XCB_ATOM_CARDINAL);
        ASSERT_GE(icon.size(), 2);
        EXPECT_GE(icon[0], 16u);
        // A 16 by 16 icon needs at least 2 + 256 = 258 items; more are allowed, since several
        // sizes may follow each other.
        EXPECT_GE(icon.size(), 2 + qsizetype(icon[0] * icon[1]));
    }
    E2e::screenshot("windows-chrome");
    delete AccessibilityGuide::window();
}

namespace {

// A press as Qt's X11 platform delivers it: the server's keycode rides along.
void pressWithKeycode(QWidget *to, int qtKey, Qt::KeyboardModifiers modifiers, quint32 keycode)
{
    // The keycode goes in as the native scan code, while the native virtual key and modifiers stay
    // 0.
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, keycode, 0, 0);
    QApplication::sendEvent(to, &press);
}

}

// Last: Xlib's macros (KeyPress, None) would shadow the names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

TEST_F(WindowsE2E, AHotKeyRefusedWithNoFallbackSaysNoShortcutIsSet)
{
    returningStart();
    Environment::setForTesting(QHash<QString, QString>{{"MEME_SERVER", closedPortUrl()}});
    // Another client holds Ctrl+M and Ctrl+Alt+M.
    Display *other = XOpenDisplay(nullptr);
    // A connection of its own is needed: X refuses a key grab only when a different client already
    // holds that combination.
    ASSERT_NE(other, nullptr);
    const KeyCode m = XKeysymToKeycode(other, XK_m);
    XGrabKey(other, m, ControlMask, DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);
    XGrabKey(other, m, ControlMask | Mod1Mask, DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);
    // Waits until the server has handled both grabs, so the program's own attempts come after
    // them.
    XSync(other, False);

    const QString none = "No shortcut is set: record one from the tray menu, Hotkey › Record custom shortcut…";
    struct Case
    {
        DebugFlags::HotKeyCombo setting;
        QString toast;
    };
    // Ctrl+M is itself the fallback, so the first message names one refusal. For Ctrl+Alt+M the
    // fallback is tried as well, and the second names both.
    for (const Case &c : {Case{{46, 0x1000, "Ctrl+M"}, "The system refused Ctrl+M. " + none},
                          Case{{46, 0x1800, "Ctrl+Alt+M"}, "The system refused Ctrl+Alt+M and Ctrl+M. " + none}}) {
        SCOPED_TRACE(c.setting.label.toStdString());
        // Stored before the launch, which reads the setting. Each case gets a fresh delegate, gone
        // before the next one starts.
        DebugFlags::setHotKey(c.setting);
        AppDelegate delegate({"quodlin"});
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(Toast::currentText(), c.toast);
    }

    // With Ctrl+M free again, a refused choice falls back to it.
    XUngrabKey(other, m, ControlMask, DefaultRootWindow(other));
    // Ctrl+Alt+M stays grabbed; the sync makes sure Ctrl+M is released before the launch tries it.
    XSync(other, False);
    DebugFlags::setHotKey({46, 0x1800, "Ctrl+Alt+M"});
    {
        AppDelegate delegate({"quodlin"});
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(Toast::currentText(), "The system refused Ctrl+Alt+M. Using Ctrl+M instead.");
        // The fallback is stored too: the setting was Ctrl+Alt+M before the launch and reads
        // Ctrl+M after it.
        EXPECT_EQ(DebugFlags::hotKey().label, "Ctrl+M");
    }
    // Closing the connection also drops the grab on Ctrl+Alt+M that is still held.
    XCloseDisplay(other);
    Environment::setForTesting(std::nullopt);
}

TEST_F(WindowsE2E, TheRecorderReadsThePhysicalKeyInTheServersKeymap)
{
    Display *display = X11::connection()->display;
    struct Case
    {
        KeySym keysym; // of the key pressed
        int qtKey;     // what Qt makes of it with the modifiers held
        Qt::KeyboardModifiers modifiers;
        DebugFlags::HotKeyCombo combo;
    };
    // The keypad flag leaves no trace in the expected label, and Qt's Meta is labelled Super.
    const Case cases[] = {
        // Shift turns the key's 1 into "!": the recording keeps the key.
        {XK_1, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, {18, 0x1200, "Ctrl+Shift+1"}},
        {XK_KP_Enter, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, {76, 0x1000, "Ctrl+Enter"}},
        {XK_space, Qt::Key_Space, Qt::MetaModifier | Qt::AltModifier, {49, 0x0900, "Super+Alt+Space"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.combo.label.toStdString());
        HotKeyRecorder recorder;
        std::optional<DebugFlags::HotKeyCombo> result;
        recorder.record([&](std::optional<DebugFlags::HotKeyCombo> combo) { result = combo; });
        const KeyCode code = XKeysymToKeycode(display, c.keysym);
        // Xlib answers 0 when no key of the keymap gives the keysym, and the press would then
        // carry no usable keycode.
        ASSERT_NE(code, 0);
        pressWithKeycode(recorder.panel(), c.qtKey, c.modifiers, code);
        // No wait is needed, as sendEvent returns after delivery. An uncalled callback or a
        // cancelled recording leaves the result empty and fails here.
        EXPECT_EQ(result, c.combo);
    }
}
