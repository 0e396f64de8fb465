// The program's windows as the program opens them.
#include "App/AppDelegate.h"

#include "Settings/DebugFlags.h"
#include "Panel/PanelController.h"
#include "Platform/Environment.h"
#include "support/Events.h"
#include "support/FakeServer.h"
#include "support/FreshStart.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

class AppWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        returningStart();
        Environment::setForTesting(QHash<QString, QString>{{"MEME_SERVER", server.url().toString()}});
    }
    void TearDown() override
    {
        // Ends the delegate while its environment still names the fake server.
        delegate.reset();
        Environment::setForTesting(std::nullopt);
    }

    void start(QStringList arguments = {})
    {
        delegate = std::make_unique<AppDelegate>(QStringList{"quodlin"} + arguments);
        delegate->applicationDidFinishLaunching();
    }

    // Handling one event may post another, so one pass is not enough; three let short chains run
    // out.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    FakeServer server;
    std::unique_ptr<AppDelegate> delegate;
};

}

// Registrations are counted from the launch on: 1 for the launch, 2 after the cancelled recording
// takes the old hot key back, 3 after the new shortcut.
TEST_F(AppWindowsTest, ARecordingHandsTheHotKeyBackWhenCancelledAndStoresANewOne)
{
    start();
    const auto registrations = [] { return loggedEvents("hotkey_registered").size(); };
    ASSERT_EQ(registrations(), 1);

    // The window manager's close ends the recording: the old hot key is
    // asked for again.
    delegate->recordHotKey();
    ASSERT_TRUE(delegate->recorder().isRecording());
    delegate->recorder().panel()->close();
    EXPECT_FALSE(delegate->recorder().isRecording());
    EXPECT_EQ(registrations(), 2);
    // Equal to a default-made combination: the cancelled recording stored nothing.
    EXPECT_EQ(DebugFlags::hotKey(), DebugFlags::HotKeyCombo{});

    // The picker's own request records too; the new shortcut is stored and
    // registered.
    delegate->controller()->model().onChangeHotKey();
    ASSERT_TRUE(delegate->recorder().isRecording());
    // sendEvent() delivers at once and does not take ownership, so the event can live on the
    // stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(delegate->recorder().panel(), &press);
    EXPECT_EQ(DebugFlags::hotKey(), (DebugFlags::HotKeyCombo{46, 0x1800, "Ctrl+Alt+M"}));
    // The new shortcut is stored at once, but its registration follows from the settings change,
    // which needs the event loop.
    settle();
    ASSERT_EQ(registrations(), 3);
    // Entry 2 is the third registration, the one made for the new shortcut.
    EXPECT_EQ(loggedEvents("hotkey_registered")[2]["combo"], "Ctrl+Alt+M");
}
