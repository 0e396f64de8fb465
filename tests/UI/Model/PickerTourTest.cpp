/*
 * Checks the guided tour: the content of its steps, the tab each step shows, when it may end, and
 * what it clears on starting. The tour is a step index in the model; tourNext and tourBack move it
 * and switch tabs, and passing the last step ends it and marks it as seen. That mark lives in
 * DebugFlags, outside the model, and decides whether the tour can be dismissed early.
 */
#include "UI/Model/PickerFixture.h"
#include "UI/Model/TourStep.h"

using Tab = PickerModel::Tab;

TEST(TourSteps, SixStepsWithTheirTabsAndTheCurrentHotKey)
{
    const QList<TourStep> steps = TourStep::all();
    ASSERT_EQ(steps.size(), 6);
    const Tab tabs[] = {Tab::memes, Tab::memes, Tab::memes, Tab::collections, Tab::mine, Tab::memes};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(steps[i].tab, tabs[i]) << i;
    EXPECT_FALSE(steps[5].anchor);
    EXPECT_EQ(steps[3].anchor, TourAnchor::importButton);
    EXPECT_EQ(steps[5].body.count(DebugFlags::hotKey().label), 2);
}

TEST(TourSteps, TheLastStepNamesTheCurrentHotKeyTwice)
{
    // The hot key is a setting outside any fixture, and this test has no SetUp to reset it, so the
    // old value is kept here and put back at the end.
    const DebugFlags::HotKeyCombo before = DebugFlags::hotKey();
    const DebugFlags::HotKeyCombo other = DebugFlags::HotKeyCombo::presets()[1];
    DebugFlags::setHotKey(other);
    // The steps are requested after the change, so the text must carry the new label and not one
    // fixed earlier.
    EXPECT_EQ(TourStep::all()[5].body,
              "Open Gorvane from any app with " + other.label + ". Press " + other.label
                  + " now to try it. Change it any time from the system tray icon → Hotkey. Allow Accessibility "
                    "so ↵ can paste for you.");
    DebugFlags::setHotKey(before);
}

class PickerTourTest : public PickerTest
{
protected:
    void SetUp() override
    {
        // The base runs first, because install needs the model it creates.
        PickerTest::SetUp();
        memes = catalogue(100);
        hits["cat"] = idsOf(memes.mid(0, 3));
        install(memes);
    }
    QList<Meme> memes;
};

TEST_F(PickerTourTest, StepsSwitchToTheirTabsAndTheLastEndsTheTour)
{
    model->startTour();
    EXPECT_EQ(model->tourStep(), 0);
    model->tourBack(); // at the first step: nothing
    EXPECT_EQ(model->tourStep(), 0);

    // The list starts at step 1, hence expected[step - 1]; step 0 was shown by startTour.
    const Tab expected[] = {Tab::memes, Tab::memes, Tab::collections, Tab::mine, Tab::memes};
    for (int step = 1; step <= 5; ++step) {
        model->tourNext();
        EXPECT_EQ(model->tourStep(), step);
        EXPECT_EQ(model->tab(), expected[step - 1]) << step;
    }
    model->tourBack();
    EXPECT_EQ(model->tourStep(), 4);
    EXPECT_EQ(model->tab(), Tab::mine);
    model->tourNext();

    const qint64 token = model->focusToken();
    EXPECT_FALSE(DebugFlags::tourSeen());
    // Moving past step 5 is what sets the seen mark, returns no step and asks for focus once.
    // Before that call the mark is still false.
    model->tourNext(); // past the last step
    EXPECT_FALSE(model->tourStep());
    EXPECT_TRUE(DebugFlags::tourSeen());
    EXPECT_EQ(model->tab(), Tab::memes);
    EXPECT_EQ(model->focusToken(), token + 1);

    model->tourNext(); // no tour: nothing
    model->tourBack();
    EXPECT_FALSE(model->tourStep());
}

TEST_F(PickerTourTest, OnlyAReplayedTourCanBeDismissed)
{
    model->startTour();
    model->tourNext();
    model->tourNext();
    model->tourNext(); // collections
    // While the tour has not been seen, endTour(false) is ignored, and both step and tab stay.
    // Once the mark is set the same call ends the tour and returns to the Memes tab.
    model->endTour(false);
    EXPECT_EQ(model->tourStep(), 3);
    EXPECT_EQ(model->tab(), Tab::collections);
    EXPECT_FALSE(DebugFlags::tourSeen());

    DebugFlags::setTourSeen(true); // read again at every end
    model->endTour(false);
    EXPECT_FALSE(model->tourStep());
    EXPECT_EQ(model->tab(), Tab::memes);

    model->startTour();
    model->endTour(false);
    EXPECT_FALSE(model->tourStep());
}

TEST_F(PickerTourTest, StartingClearsTheCaptionQueryAndPreviousResults)
{
    search("cat");
    ASSERT_EQ(model->results().size(), 3);
    // The store answers cached paths inside the call, so the caption editor is open or closed as
    // soon as the test checks it. The second try uses a real 20 by 20 image and stays open.
    store.cached["m0000"] = dir.filePath("none.png"); // undecodable: the editor closes on its own
    model->beginCaption();
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("m0000.png")));
    store.cached["m0000"] = dir.filePath("m0000.png");
    model->beginCaption();
    ASSERT_TRUE(model->caption());

    const qint64 token = model->focusToken();
    // Switching to the tab already shown does nothing, so the start has to run the empty search
    // itself; otherwise the three hits for "cat" would stay on screen. The list has 60 of the 100
    // memes.
    model->startTour(); // step 0 is on the Memes tab, already shown
    EXPECT_FALSE(model->caption());
    EXPECT_FALSE(model->captionPreview());
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(model->results().size(), 60); // the empty query's list, not "cat"'s hits
    EXPECT_TRUE(model->status().startsWith("★"));
    EXPECT_EQ(model->focusToken(), token + 1); // the search field drops "cat"

    // From another tab the switch itself runs the empty search.
    model->endTour(true);
    model->switchTab(Tab::recent);
    model->runSearch("cat");
    model->startTour();
    EXPECT_EQ(model->tab(), Tab::memes);
    EXPECT_EQ(model->results().size(), 60);
}

TEST_F(PickerTourTest, EndingOnTheMemesTabRunsNoSearchButFocusesTheField)
{
    model->startTour();
    for (int i = 0; i < 5; ++i)
        model->tourNext();
    // Both counters start after step 5, which is already on the Memes tab, so they cover just the
    // ending. An empty query does not use the index, so the signal count is what shows that the
    // list was left alone.
    const int calls = indexCalls;
    int results = 0;
    QObject::connect(model.get(), &PickerModel::resultsChanged, [&] { ++results; });
    const qint64 token = model->focusToken();
    model->tourNext();
    EXPECT_EQ(results, 0);
    EXPECT_EQ(indexCalls, calls);
    EXPECT_EQ(model->focusToken(), token + 1);
}
