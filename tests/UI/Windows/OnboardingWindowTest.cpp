/*
 * Drives the welcome window on top of the guide fixture, since both depend on the same trust
 * check. The fixture counts flag notifications and changes and lists the values passed to the
 * finish callback, so the tests can compare what a click stores with what it announces. The window
 * is reached through its holder, whose window() is null again once the tour has been started.
 */
#include "Debug/DebugFlags.h"
#include "UI/Windows/GuideFixture.h"
#include "UI/Windows/OnboardingWindow.h"

#include <QCheckBox>
#include <QTest>

namespace {

class OnboardingTest : public GuideTest
{
protected:
    void SetUp() override
    {
        // Runs first because it empties the defaults file and installs the test's trust check and
        // clock, both of which have to be in place before a window is built.
        GuideTest::SetUp();
        connection = QObject::connect(&DebugFlags::notifier(), &DebugFlags::Notifier::DebugFlagsDidChange,
                                      [this] { ++notifications; });
    }
    void TearDown() override
    {
        // The connected lambda captures this fixture and has no context object that would end the
        // connection, so it is cut by hand.
        QObject::disconnect(connection);
        // The holder goes before the base TearDown, while the seams still answer from this
        // fixture.
        holder.reset();
        GuideTest::TearDown();
    }

    OnboardingView *show()
    {
        // Both callbacks write to fixture members, which therefore have to outlast the window.
        holder->show([this] { ++changes; }, [this](bool value) { finished.push_back(value); });
        settle();
        return holder->window();
    }

    std::unique_ptr<OnboardingWindow> holder = std::make_unique<OnboardingWindow>();
    QMetaObject::Connection connection;
    int notifications = 0;
    int changes = 0;
    std::vector<bool> finished;
};

}

TEST_F(OnboardingTest, TheShareSwitchStoresEachChoiceAndStartingTheTourRecordsTheWelcomeQuietly)
{
    OnboardingView *window = show();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Gorvane");
    EXPECT_EQ(window->width(), 520);
    auto *share = window->findChild<QCheckBox *>();
    ASSERT_NE(share, nullptr);
    // With nothing stored yet, sharing starts switched off.
    EXPECT_FALSE(share->isChecked());

    // Aims near the left edge, where the box is drawn, because a check box wider than its content
    // ignores clicks beyond it.
    QTest::mouseClick(share, Qt::LeftButton, {}, QPoint(8, share->height() / 2));
    EXPECT_TRUE(DebugFlags::shareUsage());
    QTest::mouseClick(share, Qt::LeftButton, {}, QPoint(8, share->height() / 2));
    EXPECT_FALSE(DebugFlags::shareUsage());
    // One notification for each of the two clicks. The count is still 2 after the tour starts, so
    // recording the welcome announces nothing.
    EXPECT_EQ(notifications, 2);
    // Switching off stores an explicit false instead of removing the key.
    EXPECT_TRUE(Defaults::standard().value("shareUsage").isBool());
    EXPECT_TRUE(Defaults::standard().value("onboarded").isUndefined());

    // Only "Start the tour" ends it; the window manager's close does not.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // The refused close must not report an end either; finished stays empty until the button is
    // pressed.
    EXPECT_TRUE(finished.empty());

    QTest::mouseClick(button(window, "Start the tour"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(DebugFlags::onboarded());
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_EQ(holder->window(), nullptr);

    // The next request builds anew from the current choice.
    DebugFlags::setShareUsage(true);
    window = show();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->findChild<QCheckBox *>()->isChecked());
}

TEST_F(OnboardingTest, ASecondShowFrontsTheOpenWindowWhichKeepsTheFirstCallbacks)
{
    OnboardingView *window = show();
    int laterChanges = 0;
    bool laterFinished = false;
    // These callbacks must never run, because the window is already open with the first pair.
    // Separate local variables make a mix-up visible.
    holder->show([&] { ++laterChanges; }, [&](bool) { laterFinished = true; });
    settle();
    EXPECT_EQ(holder->window(), window);
    EXPECT_EQ(QApplication::topLevelWidgets().count(window), 1);

    QTest::mouseClick(button(window, "Change…"), Qt::LeftButton);
    // "Change…" reports to the first caller and leaves the window open.
    EXPECT_EQ(changes, 1);
    // Return presses "Start the tour", wherever the focus is.
    QTest::keyClick(button(window, "Change…"), Qt::Key_Return);
    settle();
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_EQ(laterChanges, 0);
    EXPECT_FALSE(laterFinished);
}

TEST_F(OnboardingTest, FollowsTheTrustCheckAndTheHotKeyWhileOpen)
{
    OnboardingView *window = show();
    // Nothing is stored, so this is the hot key the program falls back to.
    EXPECT_NE(label(window, "Ctrl+M"), nullptr);
    EXPECT_EQ(label(window, "Accessibility is on. Enter pastes for you."), nullptr);
    QPushButton *grant = button(window, "Grant Accessibility…");
    ASSERT_NE(grant, nullptr);
    EXPECT_NE(label(window, AccessibilityGuide::withoutItText()), nullptr);
    grab(window, "welcome.png");

    // The long sharing text is shown whole.
    const QString sharing = "If on, we send what you typed in the search box, the ids of the top results, which meme "
                            "you picked, its position and the time. No name, no account, nothing from your chats or "
                            "screen. Off by default. Change it any time from the system tray icon.";
    QLabel *text = label(window, sharing);
    ASSERT_NE(text, nullptr);
    // The label must be at least as tall as its text needs at this width. Being taller than two
    // lines shows that the text really wraps, and mapping its bottom edge into the window shows
    // that it is not cut off there.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GT(text->height(), 2 * text->fontMetrics().height());
    EXPECT_LE(text->mapTo(window, QPoint(0, text->height())).y(), window->height());

    // Grant opens the guide over it.
    QTest::mouseClick(grant, Qt::LeftButton);
    EXPECT_NE(AccessibilityGuide::window(), nullptr);

    // The hot key and the trust flag change while the window stays open, with no new show(). The
    // wait needs both labels in the same check, so one update must not undo the other.
    DebugFlags::setHotKey({46, 0x1800, "Ctrl+Alt+M"});
    trusted = true;
    ASSERT_TRUE(spinUntil([&] {
        return label(window, "Accessibility is on. Enter pastes for you.") && label(window, "Ctrl+Alt+M");
    }));
    // The lookup sees visible buttons only, so the grant button may be hidden or deleted here.
    EXPECT_EQ(button(window, "Grant Accessibility…"), nullptr);
    settle();
    grab(window, "welcome-trusted.png");
}
