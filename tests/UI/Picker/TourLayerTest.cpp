/*
 * Checks the layer that dims the picker during a tour: where its hole and card lie, what it paints
 * and that it catches clicks. The expected places are worked out from the live view, by resolving
 * the step's anchor or asking the tab bar for its pieces, and then compared with the layer.
 * Painting is checked on grabbed pictures from before and during the tour. Each test shows the
 * view itself, as SetUp only installs the memes.
 */
#include "UI/Picker/ViewFixture.h"

#include "UI/Picker/PickerTabBar.h"
#include "UI/Picker/SearchField.h"
#include "UI/Tour/TourCard.h"
#include "UI/Tour/TourLayer.h"

#include <QPushButton>

class TourLayerTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        install(catalogue(30));
    }

    // Usable only after show(), which creates the view that owns the layer.
    TourLayer &layer() { return *view->tourLayer(); }

    // The anchor's element in the view, grown as the spotlight grows it.
    QRectF grown(TourAnchor anchor)
    {
        // The element's rectangle gains 6 on the left and right and 4 above and below, so one of
        // 100 by 30 becomes 112 by 38.
        return QRectF(view->tourAnchors().resolve(view.get()).value(anchor)).adjusted(-6, -4, 6, 4);
    }

    // Whole points apart at most: the card sits on the pixel grid.
    static bool near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) <= 0.5 && std::abs(a.y() - b.y()) <= 0.5; }

    // Sets the step directly, whether or not a tour was started. The tab is applied afterwards
    // because it follows from the step, and an anchor may lie on that tab.
    void goTo(int step)
    {
        model->setTourStep(step);
        model->applyTourTab();
        settle();
    }
};

TEST_F(TourLayerTest, EachStepSpotlightsItsElementAndNothingShowsWithoutAStep)
{
    show();
    EXPECT_FALSE(layer().isVisible());

    model->startTour();
    settle();
    ASSERT_TRUE(layer().isVisible());
    EXPECT_EQ(layer().geometry(), view->rect());
    const QList<TourStep> steps = TourStep::all();
    for (int i = 0; i < steps.size(); ++i) {
        goTo(i);
        ASSERT_TRUE(layer().isVisible()) << i;
        // A step without an anchor has to leave the hole empty, and its card is then placed
        // without one.
        if (steps[i].anchor)
            EXPECT_EQ(layer().hole(), grown(*steps[i].anchor)) << i;
        else
            EXPECT_FALSE(layer().hole()) << i;
        // The card lies where the rule puts it, inside the panel.
        EXPECT_TRUE(near(QRectF(layer().card().geometry()).center(),
                         TourLayer::cardCenter(steps[i], layer().hole(), layer().size())))
            << i;
        EXPECT_TRUE(view->rect().contains(layer().card().geometry())) << i;
    }
    // The import button's own rectangle, not the whole tab bar's.
    goTo(3);
    // The tab bar gives this rectangle in its own coordinates, so the corner is mapped into the
    // view while the size stays the same.
    const QRect button = *view->tabBar()->rectOf(PickerTabBar::Element::importButton);
    EXPECT_EQ(layer().hole(), QRectF(QRect(view->tabBar()->mapTo(view.get(), button.topLeft()), button.size()))
                                  .adjusted(-6, -4, 6, 4));

    // The six steps are 0 to 5, so 6 is one past the end. It has to hide the layer just as an
    // empty step does.
    model->setTourStep(6);
    settle();
    EXPECT_FALSE(layer().isVisible());
    model->setTourStep(std::nullopt);
    settle();
    EXPECT_FALSE(layer().isVisible());
}

TEST_F(TourLayerTest, TheHoleFollowsAResizeAndAnElementThatIsNotShownLeavesNone)
{
    show();
    model->startTour();
    settle();
    view->resize(900, 600);
    settle();
    EXPECT_EQ(layer().geometry(), view->rect());
    EXPECT_EQ(layer().hole(), grown(TourAnchor::search));
    // The panel was 680 wide before, so a hole wider than 800 can only have been measured after
    // the resize.
    EXPECT_GT(layer().hole()->width(), 800);

    // An open collection hides the import button: the card is centred.
    CollectionInfo cats;
    cats.id = "cats";
    cats.name = "Cats";
    cats.cover = "cats-s0";
    Meme sticker = meme("cats-s0");
    sticker.collection_id = "cats";
    model->setCollections(std::make_shared<CollectionIndex>(QList<CollectionInfo>{cats}, QList<Meme>{sticker}));
    goTo(3);
    // The hole has to exist first. Otherwise its absence after opening the collection would prove
    // nothing.
    ASSERT_TRUE(layer().hole());
    model->open(model->collectionList()[0]);
    settle();
    EXPECT_FALSE(layer().hole());
    // The step still names an anchor, but its element is not shown, so the card falls back to the
    // middle of the view.
    EXPECT_TRUE(near(QRectF(layer().card().geometry()).center(), QRectF(view->rect()).center()));
}

TEST_F(TourLayerTest, DimsAllButTheHoleAndRingsIt)
{
    show();
    // Taken before the tour starts, as the undimmed picture that the later one is compared with.
    const QImage before = view->grab().toImage();
    model->startTour();
    settle();
    const QImage during = view->grab().toImage();
    const QRectF hole = *layer().hole();
    const auto lightness = [](const QImage &image, QPointF at) { return image.pixelColor(at.toPoint()).lightness(); };

    // Three quarters of the way across the hole and halfway down, well clear of the ring on its
    // edge.
    const QPointF inside = hole.center() + QPointF(hole.width() / 4, 0);
    EXPECT_EQ(lightness(during, inside), lightness(before, inside));
    // At the default size this is the point (660, 450), near the bottom right corner, where less
    // than half the lightness may remain.
    const QPointF outside(view->width() - 20, view->height() - 10);
    EXPECT_LT(lightness(during, outside), lightness(before, outside) * 0.5);
    // The ring lies on the hole's edge, in the accent colour.
    const QColor ring = during.pixelColor(QPointF(hole.center().x(), hole.top()).toPoint());
    EXPECT_EQ(ring.rgb(), Theme::accent(view.get()).rgb());

    // With this environment variable set, the test also saves a picture of each step into that
    // folder, numbered from 1, so step 0 becomes tour-step1.png. The folder has to exist, as
    // saving does not create it.
    if (const char *out = getenv("QUODLIN_GRAB_DIR")) {
        const QList<TourStep> steps = TourStep::all();
        for (int i = 0; i < steps.size(); ++i) {
            goTo(i);
            view->grab().save(QString::fromUtf8(out) + QString("/tour-step%1.png").arg(i + 1));
        }
    }
}

TEST_F(TourLayerTest, ClicksOutsideTheCardNeverReachThePicker)
{
    int inserts = 0;
    model->onInsert = [&](const Meme &) { ++inserts; };
    show();
    model->startTour();
    goTo(2); // the tab bar is the hole: clicking a tab inside it does nothing
    // The centre of the recent tab in the view's coordinates, found among the pieces the tab bar
    // has laid out.
    const QPoint recent = [&] {
        for (const PickerTabBar::Piece &piece : view->tabBar()->pieces())
            if (piece.element == PickerTabBar::Element::tab && piece.tab == PickerModel::Tab::recent)
                return view->tabBar()->mapTo(view.get(), piece.rect.center());
        return QPoint();
    }();
    // The click goes to whatever widget lies on top at that point, as a real one would. Sent to
    // the tab bar directly, it would pass the layer by and test nothing.
    QTest::mouseClick(view->childAt(recent), Qt::LeftButton, {}, view->childAt(recent)->mapFrom(view.get(), recent));
    settle();
    EXPECT_EQ(model->tab(), PickerModel::Tab::memes);

    goTo(1); // the grid is the hole: a click on a cell pastes nothing
    // The cell's centre is known in the grid's viewport and has to be mapped into the view before
    // childAt can look it up.
    const QPoint cell = grid().viewport()->mapTo(view.get(), centreOf(0));
    QWidget *under = view->childAt(cell);
    EXPECT_EQ(under, &layer());
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(view.get(), cell));
    settle();
    EXPECT_EQ(inserts, 0);
    // The caught click does not move the tour on either.
    EXPECT_EQ(model->tourStep(), 1);

    // Without the tour the same click reaches the tab bar.
    model->setTourStep(std::nullopt);
    settle();
    // Sent to the tab bar itself this time. The tab changes, which shows that the point used above
    // really lies on the recent tab.
    QTest::mouseClick(view->tabBar(), Qt::LeftButton, {}, view->tabBar()->mapFrom(view.get(), recent));
    settle();
    EXPECT_EQ(model->tab(), PickerModel::Tab::recent);
}

TEST_F(TourLayerTest, NoLayerWhileACaptionIsEdited)
{
    show();
    model->startTour();
    settle();
    // The layer has to be up before the caption starts, so that its disappearance is due to the
    // caption.
    ASSERT_TRUE(layer().isVisible());
    model->beginCaption();
    settle();
    EXPECT_FALSE(layer().isVisible());
}
