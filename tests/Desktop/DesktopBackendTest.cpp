#include "Desktop/Accessibility.h"
#include "Desktop/DesktopBackend.h"
#include "Desktop/DragKeeper.h"
#include "Desktop/GlobalKeyGrab.h"
#include "Desktop/KeySynth.h"
#include "Desktop/KeyboardGrab.h"
#include "Desktop/KeyboardMap.h"
#include "Desktop/NoX11Backend.h"
#include "Desktop/SystemPasteboard.h"
#include "Desktop/Workspace.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <gtest/gtest.h>

// The tests run on Qt's offscreen platform, as a Wayland session would for
// these services: the process gets the backend that cannot grab, type or
// track, and every service answers through it. The X11 backend is driven
// under Xvfb by the end-to-end tests.
TEST(DesktopBackend, OffX11EveryServiceTakesTheCopyOnlyPath)
{
    ASSERT_NE(QGuiApplication::platformName(), QLatin1String("xcb"));
    EXPECT_NE(dynamic_cast<NoX11Backend *>(&DesktopBackend::current()), nullptr);

    EXPECT_FALSE(GlobalKeyGrab::available());
    GlobalKeyGrab chord;
    QString error;
    EXPECT_FALSE(chord.grab(KeyChord{Qt::Key_V, Qt::AltModifier}, &error));
    EXPECT_FALSE(chord.isGrabbed());
    EXPECT_EQ(error, "no X11 display");

    KeyboardGrab keyboard;
    EXPECT_EQ(keyboard.take(0x400001), KeyboardGrab::Result::refused);
    EXPECT_FALSE(keyboard.held());
    EXPECT_EQ(KeyboardMap::baseKey(QKeyEvent(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, 10, 0, 0)), std::nullopt);

    EXPECT_FALSE(KeySynth::available());
    EXPECT_FALSE(Accessibility::isProcessTrusted());
    EXPECT_FALSE(KeySynth::postCtrlV());
    EXPECT_EQ(Workspace::frontmost(), std::nullopt);
    EXPECT_FALSE(Workspace::activate(RunningApp{7, 42, "Target"}));

    // Qt's own clipboard answers at once: nothing to wait for.
    bool readable = false;
    SystemPasteboard::general().checkReadable(nullptr, [&](bool r) { readable = r; });
    EXPECT_TRUE(readable);

    // A drag's data is kept for the time limit only, watching no native
    // events; the release goes with the drag.
    QPointer<QObject> drag = new QObject;
    QPointer<DragRelease> handle = DragKeeper::watch(drag);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->parent(), drag.data());
    EXPECT_EQ(dynamic_cast<QAbstractNativeEventFilter *>(handle.data()), nullptr);
    delete drag;
    EXPECT_FALSE(handle);
}
