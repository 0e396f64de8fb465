/*
 * Drives the assembled picker view through its model and checks what the tab bar, footer, grid,
 * card text and caption page then show. The view tests share one rhythm: fill the model, show(),
 * change the model or click, settle(), then read the widgets back. settle() has to come before the
 * reading, because the view catches up with the model in the event loop. State carries over within
 * a test, so a step often depends on the tab or collection the previous one left open.
 */
#include "UI/Picker/ViewFixture.h"

#include "UI/Picker/PickerFooter.h"
#include "UI/Picker/PickerTabBar.h"
#include "UI/Picker/CollectionCard.h"
#include "UI/Picker/SearchField.h"

#include <QLabel>
#include <QToolButton>

// Checks the swap in both directions, since the search field and grid have to come back after a
// cancel as well as go away at the start.
TEST_F(ViewTest, ShowsTheSearchUIAndOnlyTheCaptionPageWhileACaptionIsEdited)
{
    install(catalogue(30));
    show();
    EXPECT_FALSE(view->inCaptionMode());
    EXPECT_TRUE(view->searchField()->isVisible());
    EXPECT_EQ(grid().layout().count(), 30);

    model->beginCaption();
    settle();
    EXPECT_TRUE(view->inCaptionMode());
    EXPECT_TRUE(view->captionPage()->isVisible());
    EXPECT_FALSE(view->searchField()->isVisible());
    EXPECT_FALSE(view->grid()->isVisible());
    // Nothing of the search UI is left for a tour to spotlight.
    EXPECT_TRUE(view->tourAnchors().resolve(view.get()).isEmpty());

    model->cancelCaption();
    settle();
    EXPECT_FALSE(view->inCaptionMode());
    EXPECT_TRUE(view->grid()->isVisible());
}

namespace {

// The cover id is the collection id plus "-s0", so a test that wants the cover to resolve must add
// a sticker of that name: "cats" goes with "cats-s0".
CollectionInfo named(const QString &id, const QString &name, const QString &owner, qint64 count)
{
    CollectionInfo c;
    c.id = id;
    c.name = name;
    c.owner = owner;
    c.count = count;
    c.cover = id + "-s0";
    return c;
}

// Keeps the bar's own order, so comparing the result checks the position of the pieces as well as
// their wording.
QStringList texts(const QList<PickerTabBar::Piece> &pieces)
{
    QStringList out;
    for (const PickerTabBar::Piece &p : pieces)
        out.append(p.text);
    return out;
}

}

// Pins the edges of the wording: the owner must be exactly "me", so "Me" and an empty owner count
// stickers, and a count of 1 still reads "1 images".
TEST(CollectionCardText, CountsImagesOfTheUsersOwnAndStickersOfTheRest)
{
    const std::tuple<QString, qint64, QString> table[] = {
        {"me", 12, "12 images · mine"}, {"me", 1, "1 images · mine"}, {"server", 40, "40 stickers"},
        {"", 3, "3 stickers"},          {"Me", 2, "2 stickers"},
    };
    for (const auto &[owner, count, text] : table)
        EXPECT_EQ(CollectionCard::countLine(named("c", "C", owner, count)), text);
}

// The bar's pieces are the four tabs, then whatever the current tab adds, then the switch hint.
// Opening a collection puts its crumb where the import button stood.
TEST_F(ViewTest, TheTabBarShowsEachTabsButtonsAndTheCrumbOfAnOpenCollection)
{
    install(catalogue(5));
    Meme sticker = meme("cats-s0");
    sticker.collection_id = "cats";
    model->setCollections(std::make_shared<CollectionIndex>(QList<CollectionInfo>{named("cats", "Cats", "me", 1)},
                                                           QList<Meme>{sticker}));
    show();
    const QStringList tabs{"Memes", "Collections", "Recent", "Mine"};
    EXPECT_EQ(texts(view->tabBar()->pieces()), (tabs + QStringList{"⇥ switch"}));
    model->switchTab(PickerModel::Tab::collections);
    settle();
    EXPECT_EQ(texts(view->tabBar()->pieces()), (tabs + QStringList{"＋ Import folder…", "⇥ switch"}));
    model->open(model->collectionList()[0]);
    settle();
    EXPECT_EQ(texts(view->tabBar()->pieces()), (tabs + QStringList{"›  Cats", "⇥ switch"}));
    model->switchTab(PickerModel::Tab::mine);
    settle();
    EXPECT_EQ(texts(view->tabBar()->pieces()), (tabs + QStringList{"＋ Add…", "⇥ switch"}));

    // The buttons fire their callbacks; a tab switches.
    int adds = 0, imports = 0, menus = 0;
    model->onImportMine = [&] { ++adds; };
    model->onImport = [&] { ++imports; };
    model->onShowMenu = [&] { ++menus; };
    // rectOf() gives an optional that is dereferenced here, so the tab that has the button must be
    // current. Mine is still open from the step above, which makes the add button available.
    QTest::mouseClick(view->tabBar(), Qt::LeftButton, {},
                      view->tabBar()->rectOf(PickerTabBar::Element::addButton)->center());
    EXPECT_EQ(adds, 1);
    // Piece 1 is the Collections tab. Clicking it also brings up the import button that the next
    // click needs.
    QTest::mouseClick(view->tabBar(), Qt::LeftButton, {}, view->tabBar()->pieces()[1].rect.center());
    settle();
    EXPECT_EQ(model->tab(), PickerModel::Tab::collections);
    QTest::mouseClick(view->tabBar(), Qt::LeftButton, {},
                      view->tabBar()->rectOf(PickerTabBar::Element::importButton)->center());
    EXPECT_EQ(imports, 1);
    view->footer()->menuButton()->click();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(view->footer()->menuButton()->toolTip(), "Menu: hotkey, import, Accessibility, Quit");
}

TEST_F(ViewTest, TheFooterWarnsWhilePastingOnlyCopies)
{
    show();
    model->setStatus("3 results");
    settle();
    // isVisibleTo() asks whether the label would show within the view, so the answer doesn't hang
    // on the window itself being on screen.
    EXPECT_FALSE(view->footer()->warning()->isVisibleTo(view.get()));
    EXPECT_EQ(view->footer()->status()->text(), "3 results");
    model->setAccessibilityOK(false);
    settle();
    EXPECT_TRUE(view->footer()->warning()->isVisibleTo(view.get()));
    EXPECT_EQ(view->footer()->warning()->text(),
              "⚠︎ Enter only copies. Grant Accessibility (⋯ menu) to paste automatically.");
}

TEST_F(ViewTest, OutsideTextsShowAsTyped)
{
    // One string with markup in it serves as both collection name and status, and so passes
    // through the tab bar, the footer label and the search placeholder.
    const QString hostile = "<img src=file:///etc/passwd><b>x</b>";
    Meme sticker = meme("h-s0");
    sticker.collection_id = "h";
    model->setCollections(std::make_shared<CollectionIndex>(QList<CollectionInfo>{named("h", hostile, "me", 1)},
                                                           QList<Meme>{sticker}));
    model->switchTab(PickerModel::Tab::collections);
    show();
    model->open(model->collectionList()[0]);
    model->setStatus(hostile);
    settle();
    // Index 4 is the first piece after the four tabs, the open collection's crumb.
    EXPECT_EQ(texts(view->tabBar()->pieces())[4], "›  " + hostile);
    QLabel *status = view->footer()->status();
    // text() returns the same string whether or not a label renders it as markup, so the format is
    // checked too. QLabel's default, AutoText, would guess rich text from the tags.
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_EQ(status->text(), hostile);
    // Laid out as its characters (wrapped), not as an image and a bold x.
    EXPECT_GT(status->sizeHint().width(), status->fontMetrics().horizontalAdvance(hostile) / 2);
    EXPECT_EQ(view->searchField()->placeholderText(), "Search in " + hostile + "…");
}

TEST_F(ViewTest, MarksTheTourAnchors)
{
    show();
    // resolve() returns a snapshot of rectangles in the view's coordinates. It is taken again
    // after the tab switch, as the import button only has an anchor once its tab shows it.
    QHash<TourAnchor, QRect> anchors = view->tourAnchors().resolve(view.get());
    EXPECT_EQ(anchors.value(TourAnchor::search).height(), 30);
    EXPECT_EQ(anchors.value(TourAnchor::search).top(), 22);
    EXPECT_TRUE(anchors.contains(TourAnchor::tabs));
    EXPECT_GT(anchors.value(TourAnchor::grid).height(), 200);
    EXPECT_FALSE(anchors.contains(TourAnchor::importButton));
    model->switchTab(PickerModel::Tab::collections);
    settle();
    anchors = view->tourAnchors().resolve(view.get());
    ASSERT_TRUE(anchors.contains(TourAnchor::importButton));
    EXPECT_TRUE(anchors.value(TourAnchor::tabs).contains(anchors.value(TourAnchor::importButton)));
}

namespace {

// Distinct colours of an image, up to a cap: a blank grab has one or two.
int colours(const QImage &image, int cap = 50)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < cap; y += 3)
        for (int x = 0; x < image.width() && seen.size() < cap; x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

}

// Walks one view through its modes in sequence, checking for each that something is painted, that
// the layout holds the expected number of items and that the right number are in view.
TEST_F(ViewTest, EveryModeDrawsItsItems)
{
    using Tab = PickerModel::Tab;
    QList<Meme> memes = catalogue(30);
    install(memes);
    QList<CollectionInfo> list;
    QList<Meme> stickers;
    for (int i = 0; i < 5; ++i) {
        list.append(named(QString("c%1").arg(i), QString("Collection %1").arg(i), i % 2 ? "me" : "server", 3));
        for (int j = 0; j < 3; ++j) {
            Meme s = meme(QString("c%1-s%2").arg(i).arg(j));
            s.collection_id = list.last().id;
            stickers.append(s);
        }
    }
    model->setCollections(std::make_shared<CollectionIndex>(list, stickers));
    // Three memes are picked once, then the first two again. Recent therefore lists 3 recently
    // used and 2 most used, the 3 + 2 expected below.
    for (const Meme &m : memes.mid(0, 3))
        userData->recordPick(m.id, "");
    for (const Meme &m : memes.mid(0, 2))
        userData->recordPick(m.id, "");
    store.thumbnailImages["m0000"] = QImage(64, 64, QImage::Format_RGB32);
    store.thumbnailImages["m0000"].fill(Qt::darkGreen);
    show();

    // Order matters: "zebra" is searched while Recent is still the current tab, and the collection
    // is opened from the Collections tab.
    const std::tuple<const char *, std::function<void()>, qint64> modes[] = {
        {"memes", [&] { model->switchTab(Tab::memes); }, 30},
        {"collections", [&] { model->switchTab(Tab::collections); }, 5},
        {"open collection", [&] { model->open(model->collectionList()[1]); }, 3},
        {"recent", [&] { model->switchTab(Tab::recent); }, 3 + 2},
        {"recent, nothing matches", [&] { model->runSearch("zebra"); }, 0},
        {"mine", [&] { model->switchTab(Tab::mine); }, 0},
    };
    for (const auto &[name, enter, count] : modes) {
        enter();
        settle();
        EXPECT_GT(colours(view->grab().toImage()), 10) << name;
        EXPECT_EQ(grid().layout().count(), count) << name;
        const auto [first, last] = grid().visibleRange();
        // An empty layout's range has its first index past its last, so a count of 0 skips the
        // subtraction. Otherwise at most eight items are in view: 30 memes give 0 to 7, so 7 - 0 +
        // 1 = 8, while 5 collections give 5.
        EXPECT_EQ(count ? last - first + 1 : 0, std::min<qint64>(count, 8)) << name;
    }

    // The loop ends on a list without items, so Memes with an empty query brings records back
    // before a caption begins.
    model->switchTab(Tab::memes);
    model->runSearch("");
    model->beginCaption();
    settle();
    EXPECT_TRUE(view->inCaptionMode());
    EXPECT_FALSE(grid().isVisibleTo(view.get()));
}
