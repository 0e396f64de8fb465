#include "Desktop.h"

#include "HotKey/HotKey.h"
#include "Platform/SystemLog.h"
#include "Desktop/Workspace.h"
#include "support/Spin.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
// After gtest: Xlib defines None.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

class HotKeyE2E : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(E2e::waitForWindowManager()); }

    // Through XTEST, as a keyboard would.
    static void press(const QString &chord) { E2e::run("xdotool", {"key", "--clearmodifiers", chord}); }
};

}

TEST_F(HotKeyE2E, ThePressReachesTheCallbackOnceWithItsInstant)
{
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    HotKey hotKey;
    std::vector<HotKey::Instant> presses;
    hotKey.onPress = [&](HotKey::Instant at) { presses.push_back(at); };
    ASSERT_TRUE(hotKey.registerKey(46, 0x1000)); // Ctrl+M

    const auto before = std::chrono::steady_clock::now();
    press("ctrl+m");
    ASSERT_TRUE(spinUntil([&] { return presses.size() == 1; }));
    EXPECT_GE(presses[0], before);

    // With Num Lock on, the chord still arrives (the lock variants are grabbed).
    E2e::run("xdotool", {"key", "Num_Lock"});
    press("ctrl+m");
    E2e::run("xdotool", {"key", "Num_Lock"});
    ASSERT_TRUE(spinUntil([&] { return presses.size() == 2; }));

    // Other chords and the bare key still go to the target.
    E2e::run("xdotool", {"type", "m"});
    EXPECT_EQ(presses.size(), 2u);

    // Registering the same combination again replaces the first grab.
    ASSERT_TRUE(hotKey.registerKey(46, 0x1000));
    press("ctrl+m");
    ASSERT_TRUE(spinUntil([&] { return presses.size() == 3; }));

    hotKey.unregister();
    press("ctrl+m");
    E2e::run("xdotool", {"type", "x"});
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(presses.size(), 3u);
}

TEST_F(HotKeyE2E, HoldingTheChordIsOnePress)
{
    E2e::Target target;
    HotKey hotKey;
    int presses = 0;
    hotKey.onPress = [&](HotKey::Instant) { ++presses; };
    ASSERT_TRUE(hotKey.registerKey(46, 0x1000));
    // Held past the auto-repeat delay.
    E2e::run("xdotool", {"keydown", "ctrl+m", "sleep", "1.2", "keyup", "m", "keyup", "ctrl"});
    ASSERT_TRUE(spinUntil([&] { return presses >= 1; }));
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(presses, 1);
    E2e::run("xdotool", {"key", "--clearmodifiers", "ctrl+m"});
    EXPECT_TRUE(spinUntil([&] { return presses == 2; }));
}

// As the panel does: the press hides the window, which lets the keyboard go
// while the key is still down, so its release goes to the target.
TEST_F(HotKeyE2E, TheChordIsMatchedWhileOurWindowHoldsTheKeyboardAndCountsAgainOnceItLetsGo)
{
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    QWidget panel;
    panel.setWindowTitle("panel");
    panel.resize(300, 200);
    panel.show();
    ASSERT_TRUE(spinUntil([&] { return panel.isVisible() && panel.windowHandle()->isExposed(); }));
    // No auto-repeat: each press below is one the user made.
    Display *display = qApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    XAutoRepeatOff(display);
    XFlush(display);
    HotKey hotKey;
    int presses = 0;
    hotKey.onPress = [&](HotKey::Instant) {
        ++presses;
        panel.releaseKeyboard();
    };
    ASSERT_TRUE(hotKey.registerKey(49, 0x1800)); // Ctrl+Alt+Space
    panel.grabKeyboard();
    E2e::run("xdotool", {"keydown", "ctrl+alt+space"});
    EXPECT_TRUE(spinUntil([&] { return presses == 1; }));
    E2e::run("xdotool", {"keyup", "ctrl+alt+space"});
    press("ctrl+alt+space");
    EXPECT_TRUE(spinUntil([&] { return presses == 2; }));
    XAutoRepeatOn(display);
    XFlush(display);
}

TEST_F(HotKeyE2E, APressWithNoHandlerIsStillTakenAsHandled)
{
    // A window of ours holding the keyboard, recording what it is typed.
    struct Panel : QWidget
    {
        QList<int> keys;
        void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
    } panel;
    panel.resize(300, 200);
    panel.show();
    ASSERT_TRUE(spinUntil([&] { return panel.isVisible() && panel.windowHandle()->isExposed(); }));
    HotKey hotKey; // no onPress
    ASSERT_TRUE(hotKey.registerKey(49, 0x1800)); // Ctrl+Alt+Space
    panel.grabKeyboard();
    press("ctrl+alt+space");
    press("a"); // arrives after the chord: once it is here, the chord was handled
    ASSERT_TRUE(spinUntil([&] { return panel.keys.contains(Qt::Key_A); }));
    EXPECT_FALSE(panel.keys.contains(Qt::Key_Space));
    panel.releaseKeyboard();
}

TEST_F(HotKeyE2E, AChordHeldByAnotherClientIsRefused)
{
    // Another client holds Alt+Space.
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_space), Mod1Mask, DefaultRootWindow(other), True, GrabModeAsync,
             GrabModeAsync);
    XSync(other, False);

    QStringList lines;
    SystemLog::setCapture([&](const QString &line) { lines << line; });
    HotKey hotKey;
    int presses = 0;
    hotKey.onPress = [&](HotKey::Instant) { ++presses; };
    EXPECT_FALSE(hotKey.registerKey(49, 0x0800));
    SystemLog::setCapture({});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "XGrabKey failed: BadAccess (hotkey already taken?)");
    EXPECT_FALSE(hotKey.isRegistered());

    press("alt+space");
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(presses, 0);

    // What is not taken registers.
    EXPECT_TRUE(hotKey.registerKey(46, 0x1800));
    XCloseDisplay(other);
}
