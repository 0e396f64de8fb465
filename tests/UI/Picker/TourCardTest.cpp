/*
 * Drives the tour's card inside a shown picker: its counter, hint and buttons, and the extra
 * widgets that some steps carry. Most tests jump to a step, click a button and read the step, tab
 * or callback result from the model. Much depends on DebugFlags::tourSeen, since a first tour can
 * only be finished while a later one can also be left early. Permission and hot key are global
 * state, which the tests replace for a while.
 */
#include "UI/Picker/ViewFixture.h"

#include "UI/Windows/AccessibilityGuide.h"
#include "UI/Tour/EmojiExtra.h"
#include "UI/Tour/HotkeyExtra.h"
#include "UI/Picker/SearchField.h"
#include "UI/Tour/TourCard.h"
#include "UI/Tour/TourLayer.h"
#include "support/Spin.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Finds the first button with exactly this text that is not hidden within the given widget, or
// null. Visibility is judged relative to that widget, so a button hidden for the current state
// does not count.
QPushButton *buttonNamed(QWidget *in, const QString &text)
{
    for (QPushButton *b : in->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisibleTo(in))
            return b;
    return nullptr;
}

// A picture of one solid colour, so that a single pixel tells which picture was drawn there.
QImage square(QColor colour)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

}

class TourCardTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        install(catalogue(30));
        show();
    }

    // Needs the view that SetUp shows, because the card lives in the view's tour layer.
    TourCard &card() { return view->tourLayer()->card(); }

    // Starts a tour only when none is running, so a test can jump between steps or call this again
    // after a tour has ended. The step is set before the tab is applied, since applyTourTab takes
    // its step from the model.
    void goTo(int step)
    {
        if (!model->tourStep())
            model->startTour();
        model->setTourStep(step);
        model->applyTourTab();
        settle();
    }

    void click(QPushButton *button)
    {
        // An assertion in a helper leaves only the helper: a missing button fails the test, but
        // the test's next lines still run.
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
};

TEST_F(TourCardTest, CounterButtonsAndHintFollowTheStepAndWhetherATourWasCompleted)
{
    for (const bool seen : {false, true}) {
        // In the second round the tour is still running from the first, so the flag changes under
        // a live tour and the card has to follow it at the next step.
        DebugFlags::setTourSeen(seen);
        for (const int step : {0, 2, 5}) {
            goTo(step);
            const std::string at = "seen " + std::to_string(seen) + ", step " + std::to_string(step);
            // Steps count from 0 and the counter from 1, so step 5 reads "6 of 6".
            EXPECT_EQ(card().counterText(), QString("%1 of 6").arg(step + 1)) << at;
            EXPECT_EQ(card().skipButton()->isVisibleTo(&card()), seen) << at;
            EXPECT_EQ(card().backButton()->isVisibleTo(&card()), step >= 1) << at;
            EXPECT_EQ(card().nextButton()->text(), step == 5 ? "Done" : "Next") << at;
            EXPECT_EQ(card().hintText(), seen ? "↵ next · ← back · esc skip" : "↵ next · ← back") << at;
        }
    }
}

TEST_F(TourCardTest, TheButtonsWalkTheTourAndDoneEndsIt)
{
    goTo(0);
    click(card().nextButton());
    EXPECT_EQ(model->tourStep(), 1);
    click(card().backButton());
    EXPECT_EQ(model->tourStep(), 0);
    // On the last step the same button reads "Done": it ends the tour, records it as seen and
    // hides the layer.
    goTo(5);
    click(card().nextButton());
    EXPECT_FALSE(model->tourStep());
    EXPECT_TRUE(DebugFlags::tourSeen());
    EXPECT_FALSE(view->tourLayer()->isVisible());

    // Once seen, "Skip tour" ends a tour at any step.
    goTo(2);
    // The tour was left at step 2, yet the picker has to come back to the memes tab.
    click(card().skipButton());
    EXPECT_FALSE(model->tourStep());
    EXPECT_EQ(model->tab(), PickerModel::Tab::memes);
}

TEST_F(TourCardTest, TheCardsButtonsLeaveTheKeysWithTheSearchField)
{
    // A widget has the focus only while its window is active, so the window is activated first and
    // the focus then waited for.
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    goTo(1);
    ASSERT_TRUE(spinUntil([&] { return view->searchField()->hasFocus(); }));
    click(card().nextButton());
    EXPECT_TRUE(view->searchField()->hasFocus());
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    settle();
    // The click went from step 1 to 2, and Return, still reaching the search field, goes on to 3.
    EXPECT_EQ(model->tourStep(), 3);
}

TEST_F(TourCardTest, ExtrasButtonsLeaveAFirstTourAtItsStepAndEndALaterOneFirst)
{
    // The outer optional tells whether the callback ran at all, the inner one holds the tour step
    // at that moment. A callback that runs after the tour has ended is thus distinct from one that
    // never ran.
    std::optional<std::optional<qint64>> stepAtChange, stepAtMine;
    model->onChangeHotKey = [&] { stepAtChange = model->tourStep(); };
    model->onImportMine = [&] { stepAtMine = model->tourStep(); };
    for (const bool seen : {false, true}) {
        DebugFlags::setTourSeen(seen);
        stepAtChange.reset();
        stepAtMine.reset();
        goTo(5);
        click(buttonNamed(card().extra(), "Change…"));
        ASSERT_TRUE(stepAtChange) << seen;
        // On a later tour the step is already empty when the callback runs, so the tour ends
        // before the action. A first tour is still at step 5.
        EXPECT_EQ(*stepAtChange, seen ? std::nullopt : std::optional<qint64>(5)) << seen;
        goTo(4);
        click(buttonNamed(card().extra(), "Open My Genmoji…"));
        ASSERT_TRUE(stepAtMine) << seen;
        EXPECT_EQ(*stepAtMine, seen ? std::nullopt : std::optional<qint64>(4)) << seen;
        // A first tour stays on step 4 and its tab, mine. A later one has ended and gone back to
        // memes.
        EXPECT_EQ(model->tab(), seen ? PickerModel::Tab::memes : PickerModel::Tab::mine) << seen;
    }

    // Without the shell's callbacks the buttons only try to end the tour.
    model->onChangeHotKey = nullptr;
    model->onImportMine = nullptr;
    DebugFlags::setTourSeen(false);
    goTo(5);
    click(buttonNamed(card().extra(), "Change…"));
    // The flag is false again, so the attempt to end the tour is refused and the step stays.
    EXPECT_EQ(model->tourStep(), 5);
}

TEST_F(TourCardTest, AllowAccessibilityOpensTheGuide)
{
    const auto trusted = AccessibilityGuide::seams().trusted;
    // Both seams report the permission as missing before step 5 is reached, because its card
    // offers the button only in that state.
    AccessibilityGuide::seams().trusted = [] { return false; };
    HotkeyExtra::seams().trusted = [] { return false; };
    goTo(5);
    click(buttonNamed(card().extra(), "Allow Accessibility…"));
    EXPECT_TRUE(AccessibilityGuide::window());
    EXPECT_EQ(model->tourStep(), 5); // a first tour stays
    delete AccessibilityGuide::window();
    AccessibilityGuide::seams().trusted = trusted;
    HotkeyExtra::seams().trusted = trusted;
}

TEST_F(TourCardTest, TheHotKeyCardFollowsThePermissionAndTheHotKeyInForce)
{
    bool trusted = false;
    // Kept whole, since the next line replaces every seam at once.
    const HotkeyExtra::Seams before = HotkeyExtra::seams();
    HotkeyExtra::seams() = {[&] { return trusted; }, 5};
    goTo(5);
    // The cast gives null if step 5 carries another kind of extra, and the assertion then stops
    // the test before it is used.
    auto *extra = dynamic_cast<HotkeyExtra *>(card().extra());
    ASSERT_TRUE(extra);
    EXPECT_TRUE(buttonNamed(extra, "Allow Accessibility…"));
    trusted = true;
    // Nothing tells the card that the permission has changed. It has to find out by itself, so the
    // test waits for it.
    ASSERT_TRUE(spinUntil([&] { return extra->trusted(); }));
    settle();
    EXPECT_FALSE(buttonNamed(extra, "Allow Accessibility…"));
    bool green = false;
    for (QLabel *label : extra->findChildren<QLabel *>())
        green |= label->isVisibleTo(extra) && label->text() == "Accessibility is on: ↵ pastes for you.";
    EXPECT_TRUE(green);
    // The taller or shorter card is placed again.
    EXPECT_EQ(card().height(), card().heightForWidth(TourCard::width));

    const DebugFlags::HotKeyCombo old = DebugFlags::hotKey();
    const DebugFlags::HotKeyCombo other = DebugFlags::HotKeyCombo::presets()[2];
    DebugFlags::setHotKey(other);
    settle();
    EXPECT_EQ(extra->badgeText(), other.label);
    // The step's text is made from the hot key in force and names it twice, so a fresh call to
    // all() already has the new label. The loop below checks that the card shows that text too.
    EXPECT_EQ(TourStep::all()[5].body.count(other.label), 2);
    bool body = false;
    for (QLabel *label : card().findChildren<QLabel *>())
        body |= label->text() == TourStep::all()[5].body;
    EXPECT_TRUE(body);
    DebugFlags::setHotKey(old);
    // The replaced seam refers to the local variable above, so it must not stay in place once this
    // test returns.
    HotkeyExtra::seams() = before;
}

TEST_F(TourCardTest, TheEmojiPicturesComeFromTheResourcesAndTheFanNeedsAllThree)
{
    EXPECT_EQ(EmojiExtra::images().size(), 3);

    QTemporaryDir dir;
    // Writes picture n into the folder, either as a real image or as a file that exists but cannot
    // be decoded.
    const auto put = [&](int n, bool valid) {
        const QString path = dir.filePath(QString("tour-emoji-%1.png").arg(n));
        if (valid) {
            square(Qt::red).save(path);
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
    };
    EXPECT_TRUE(EmojiExtra::load(dir.path()).isEmpty());
    // Picture 2 alone gives 1. The broken 3 is skipped, so it stays 1; adding 1 gives 2, and
    // overwriting 3 with a real image gives 3. A gap or a bad file costs only itself.
    put(2, true);
    EXPECT_EQ(EmojiExtra::load(dir.path()).size(), 1);
    put(3, false);
    EXPECT_EQ(EmojiExtra::load(dir.path()).size(), 1);
    put(1, true);
    EXPECT_EQ(EmojiExtra::load(dir.path()).size(), 2);
    put(3, true);
    EXPECT_EQ(EmojiExtra::load(dir.path()).size(), 3);

    // The first picture lies on top in the middle of the fan.
    for (const int count : {2, 3}) {
        QWidget host;
        EmojiExtra extra(*model, &host);
        QList<QImage> images{square(Qt::red), square(Qt::green), square(Qt::blue)};
        extra.setImages(images.mid(0, count));
        // The pixel tested below is a fixed position, so the widget has to have its own preferred
        // size.
        extra.resize(extra.sizeHint());
        const QImage shot = extra.grab().toImage();
        // Red must be there with three pictures and must not be with two, as an incomplete fan is
        // not drawn.
        EXPECT_EQ(shot.pixelColor(125, 59) == QColor(Qt::red), count == 3) << count;
    }
}
