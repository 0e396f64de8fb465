/*
 * Exercises the Accessibility guide through the fixture's trust flag, clock and timers: when it
 * opens, what it stores and how it reacts once trust is granted. showIfDue() looks at the stored
 * date first, while show() ignores the date; neither opens anything when trust is already there. A
 * request that counts as asking writes the current clock under one defaults key, which the tests
 * read back directly.
 */
#include "Debug/DebugFlags.h"
#include "UI/Windows/GuideFixture.h"
#include "UI/Kit/Theme.h"

#include <QJsonValue>
#include <QTest>

namespace {

const QString kAskedAt = "axGuideAskedAt";

// Reads the raw stored value, so a key that was never written shows up as undefined rather than as
// some default.
QJsonValue askedAt() { return Defaults::standard().value(kAskedAt); }

}

TEST_F(GuideTest, NeverShowsOrRemembersWhilePastingWorks)
{
    trusted = true;
    AccessibilityGuide::showIfDue();
    AccessibilityGuide::show();
    EXPECT_EQ(AccessibilityGuide::window(), nullptr);
    EXPECT_TRUE(askedAt().isUndefined());
}

TEST_F(GuideTest, ShowsWhenDueOnlyAWeekAfterItWasLastAskedFor)
{
    const qint64 day = 86400;
    // The limit is inclusive: 7 * 86400 = 604800 seconds is due, 604799 is not. An absent value,
    // plain text and a number all show the guide.
    const struct
    {
        const char *name;
        QJsonValue stored;
        bool shows;
    } cases[] = {
        {"absent", QJsonValue::Undefined, true},
        {"not a date", QJsonValue("last week"), true},
        {"a number", QJsonValue(1700000000), true},
        {"a date with fractional seconds", QJsonValue("2026-02-20T09:30:00.5Z"), true},
        {"6 days", QJsonValue(now.addSecs(-6 * day).toString(Qt::ISODate)), false},
        {"a second short of 7 days", QJsonValue(now.addSecs(-604799).toString(Qt::ISODate)), false},
        {"exactly 604800 s", QJsonValue(now.addSecs(-604800).toString(Qt::ISODate)), true},
        {"8 days", QJsonValue(now.addSecs(-8 * day).toString(Qt::ISODate)), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites the date the previous row may have stamped, so the rows do not depend on each
        // other.
        Defaults::standard().set(kAskedAt, c.stored);
        AccessibilityGuide::showIfDue();
        QWidget *guide = AccessibilityGuide::window();
        EXPECT_EQ(guide != nullptr, c.shows);
        // A guide that opens stamps the clock in UTC; a check that finds nothing due leaves the
        // stored value alone, so repeated checks do not push the next showing back.
        EXPECT_EQ(askedAt(), c.shows ? QJsonValue("2026-03-01T09:30:00Z") : c.stored);
        if (guide) {
            // The guide has to be gone before the next row, or window() would still return it
            // where no guide is expected.
            QTest::mouseClick(button(guide, "Not now"), Qt::LeftButton);
            settle();
            EXPECT_EQ(AccessibilityGuide::window(), nullptr);
        }
    }
}

TEST_F(GuideTest, ASecondRequestFrontsTheOpenGuideButOnlyShowCountsAsAsking)
{
    // The defaults start out empty, so this first request is due.
    AccessibilityGuide::showIfDue();
    QWidget *guide = AccessibilityGuide::window();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_TRUE(guide->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(guide->windowTitle(), "Turn on Accessibility");

    // Asked for a moment ago: not due, nothing written.
    now = now.addSecs(60);
    AccessibilityGuide::showIfDue();
    EXPECT_EQ(askedAt(), QJsonValue("2026-03-01T09:30:00Z"));

    // The menu, the welcome window and the tour ask anyway: the same window,
    // and the date moves.
    AccessibilityGuide::show();
    EXPECT_EQ(AccessibilityGuide::window(), guide);
    EXPECT_EQ(askedAt(), QJsonValue("2026-03-01T09:31:00Z"));

    // The title bar's close keeps the guide as it was for the next request.
    guide->close();
    settle();
    EXPECT_FALSE(guide->isVisible());
    // Closing only hides the guide: window() keeps returning the same pointer, whereas after "Not
    // now" or "Done" it returns null.
    EXPECT_EQ(AccessibilityGuide::window(), guide);
    AccessibilityGuide::show();
    EXPECT_EQ(AccessibilityGuide::window(), guide);
    EXPECT_TRUE(guide->isVisible());
}

TEST_F(GuideTest, SaysWhatPastingNeedsUntilItWorksThenConfirmsAndClosesItself)
{
    AccessibilityGuide::seams().closeMs = 100000; // Done comes first here
    AccessibilityGuide::show();
    QWidget *guide = AccessibilityGuide::window();
    ASSERT_NE(guide, nullptr);
    EXPECT_NE(label(guide, "Switch Gorvane on"), nullptr);
    EXPECT_NE(label(guide, AccessibilityGuide::withoutItText()), nullptr);
    EXPECT_NE(button(guide, "Not now"), nullptr);
    // The lookup skips hidden widgets, so null means the button is not on offer now, whether or
    // not it exists.
    EXPECT_EQ(button(guide, "Done"), nullptr);
    grab(guide, "guide.png");

    // Nothing tells the guide about the change; it has to notice the flag by itself, which is why
    // the test waits for the new text.
    trusted = true;
    ASSERT_TRUE(spinUntil([&] { return label(guide, "All set. Enter pastes for you.") != nullptr; }));
    EXPECT_NE(label(guide, "You can close this window."), nullptr);
    EXPECT_EQ(button(guide, "Not now"), nullptr);
    grab(guide, "guide-trusted.png");
    // Done before the automatic close: gone at once, and the close that
    // follows has nothing left to close.
    QTest::mouseClick(button(guide, "Done"), Qt::LeftButton);
    settle();
    EXPECT_EQ(AccessibilityGuide::window(), nullptr);

    // Left alone, the confirmation closes by itself.
    trusted = false;
    // Short enough for the automatic close to happen within the wait, with no button pressed.
    AccessibilityGuide::seams().closeMs = 20;
    AccessibilityGuide::show();
    ASSERT_NE(AccessibilityGuide::window(), nullptr);
    trusted = true;
    ASSERT_TRUE(spinUntil([] { return AccessibilityGuide::window() == nullptr; }));
}

TEST_F(GuideTest, TheDemonstrationSwitchFlipsByItselfAndTakesNoClicks)
{
    // Keeps the switch still for the first half of the test, so a knob that moved could only have
    // been moved by the click.
    AccessibilityGuide::seams().flipMs = 100000;
    AccessibilityGuide::show();
    QWidget *guide = AccessibilityGuide::window();
    ASSERT_NE(guide, nullptr);
    settle();
    // The switch sits at the mock row's right end.
    QWidget *row = label(guide, "Gorvane")->parentWidget();
    // childAt() passes over widgets that are transparent for mouse events, so null at the switch's
    // place means the click goes to the row.
    QWidget *demo = row->childAt(row->width() - 20, row->height() / 2);
    EXPECT_EQ(demo, nullptr) << "the switch must let clicks through";
    // Finds the knob by brightness: it renders the row and compares one pixel 8 units in from each
    // end of the track. The grabbed image is in device pixels, so points are scaled by the ratio;
    // at ratio 2, x = 10 is read at 20. The switch must be the last widget findChildren() returns
    // for the row.
    const auto knobSide = [&] {
        const QImage image = row->grab().toImage();
        const QRect track = row->findChildren<QWidget *>().last()->geometry();
        const qreal ratio = image.devicePixelRatio();
        const QColor left = image.pixelColor(QPoint(track.left() + 8, track.center().y()) * ratio);
        const QColor right = image.pixelColor(QPoint(track.right() - 8, track.center().y()) * ratio);
        return left.lightness() > right.lightness() ? 'L' : 'R';
    };
    EXPECT_EQ(knobSide(), 'L');
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 30, row->height() / 2));
    EXPECT_EQ(knobSide(), 'L');

    // Flips faster than the switch slides: the knob jumps instead.
    Theme::setAnimations(false);
    AccessibilityGuide::seams().flipMs = 50;
    // show() would merely bring an open guide to the front, so the old one is deleted to have a
    // new one built under the 50 ms flip time.
    delete guide;
    settle();
    AccessibilityGuide::show();
    guide = AccessibilityGuide::window();
    row = label(guide, "Gorvane")->parentWidget();
    // Waiting for right and then left shows that the switch goes back as well as over.
    ASSERT_TRUE(spinUntil([&] { return knobSide() == 'R'; }));
    ASSERT_TRUE(spinUntil([&] { return knobSide() == 'L'; }));
    // TearDown does not restore this setting, so the test does it.
    Theme::setAnimations(true);
}
