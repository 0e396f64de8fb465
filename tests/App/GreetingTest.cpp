// What the program opens by itself when it starts.
#include "App/AppDelegate.h"

#include "Debug/DebugFlags.h"
#include "Panel/PanelController.h"
#include "Platform/Defaults.h"
#include "Platform/Environment.h"
#include "UI/Windows/AccessibilityGuide.h"
#include "support/Events.h"
#include "support/FakeServer.h"
#include "support/FreshStart.h"
#include "support/Spin.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Launches the whole AppDelegate against a local fake server. A test that needs certain DebugFlags
// sets them before start(), because the launch decides from them what to open.
class GreetingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freshStart();
        // Must precede start(), where the delegate is created. The override is global and lasts
        // until TearDown clears it.
        Environment::setForTesting(QHash<QString, QString>{{"MEME_SERVER", server.url().toString()}});
    }
    void TearDown() override
    {
        // The guide is reached through a static function and not through the delegate, so it is
        // removed separately. Deleting null does nothing in tests where it never opened.
        delete AccessibilityGuide::window();
        delegate.reset();
        Environment::setForTesting(std::nullopt);
    }

    void start(QStringList arguments = {})
    {
        delegate = std::make_unique<AppDelegate>(QStringList{"quodlin"} + arguments);
        delegate->applicationDidFinishLaunching();
    }
    bool panelShown() const { return delegate->controller()->isVisible(); }

    FakeServer server;
    std::unique_ptr<AppDelegate> delegate;
};

}

TEST_F(GreetingTest, AFirstStartWelcomesAndStartingTheTourOpensThePanelOnItsFirstStep)
{
    start();
    OnboardingView *welcome = delegate->onboarding().window();
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_FALSE(panelShown());

    QPushButton *startTour = nullptr;
    for (QPushButton *b : welcome->findChildren<QPushButton *>())
        if (b->text() == "Start the tour")
            startTour = b;
    ASSERT_NE(startTour, nullptr);
    // The handler runs within click(), so the results are checked without spinning. The welcome
    // window is gone from the delegate afterwards; don't use the pointer again.
    startTour->click();
    EXPECT_TRUE(DebugFlags::onboarded());
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(delegate->controller()->model().tourStep(), 0);
    EXPECT_EQ(delegate->onboarding().window(), nullptr);
}

TEST_F(GreetingTest, TheWelcomeFlagReopensItOnAnOnboardedInstallation)
{
    // With both flags set neither the welcome nor the tour is due, so a welcome window can only
    // come from "--onboarding".
    DebugFlags::setOnboarded(true);
    DebugFlags::setTourSeen(true);
    start({"--onboarding"});
    EXPECT_NE(delegate->onboarding().window(), nullptr);
    EXPECT_FALSE(panelShown());
}

TEST_F(GreetingTest, OnboardedWithTheTourPendingThePanelOpensWithTheTour)
{
    DebugFlags::setOnboarded(true);
    start();
    EXPECT_EQ(delegate->onboarding().window(), nullptr);
    // Here the panel may appear only after start() has returned, so the event loop has to run.
    ASSERT_TRUE(spinUntil([&] { return panelShown(); }));
    EXPECT_EQ(delegate->controller()->model().tourStep(), 0);
}

TEST_F(GreetingTest, APanelTheUserOpenedFirstIsNotOpenedAgain)
{
    DebugFlags::setOnboarded(true);
    DebugFlags::setTourSeen(true);
    start();
    delegate->togglePanel(std::chrono::steady_clock::now());
    ASSERT_TRUE(panelShown());
    delegate->controller()->model().runSearch("cat");
    // The guide follows the greeting's moment.
    ASSERT_TRUE(spinUntil([] { return AccessibilityGuide::window() != nullptr; }));
    EXPECT_EQ(loggedEvents("panel_shown").size(), 1);
    EXPECT_EQ(delegate->controller()->model().query(), "cat");
}

TEST_F(GreetingTest, WithoutPastingThePanelIsFollowedByTheGuideWhenItIsDue)
{
    // The offscreen session cannot paste for the user.
    DebugFlags::setOnboarded(true);
    DebugFlags::setTourSeen(true);
    start();
    ASSERT_TRUE(spinUntil([&] { return panelShown(); }));
    EXPECT_FALSE(delegate->controller()->model().tourStep().has_value());
    ASSERT_TRUE(spinUntil([] { return AccessibilityGuide::window() != nullptr; }));
    // Opening the guide also records when it was asked, stored as a string.
    const QJsonValue asked = Defaults::standard().value("axGuideAskedAt");
    EXPECT_TRUE(asked.isString());
}
