#include "UI/Picker/ViewFixture.h"

#include "UI/Picker/SearchField.h"

#include <QScrollBar>

using Tab = PickerModel::Tab;

namespace {

// A 4 x 4 blur of one colour, as the catalogue carries it.
QString blurOf(QColor c)
{
    QByteArray rgb;
    for (int i = 0; i < 16; ++i)
        rgb += char(c.red()), rgb += char(c.green()), rgb += char(c.blue());
    return QString::fromLatin1(rgb.toBase64());
}

QImage filled(QColor c)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

bool near(QColor a, QColor b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40; }

CollectionInfo collection(const QString &id, const QString &name, const QString &owner = "server")
{
    CollectionInfo c;
    c.id = id;
    c.name = name;
    c.owner = owner;
    c.cover = id + "-s0";
    c.count = 3;
    return c;
}

}

class PickerGridTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        model->onInsert = [this](const Meme &m) { inserted.append(m.id); };
    }

    void installCollections(int count)
    {
        QList<CollectionInfo> list;
        QList<Meme> stickers;
        for (int i = 0; i < count; ++i) {
            const QString id = QString("c%1").arg(i, 2, 10, QChar('0'));
            list.append(collection(id, "Collection " + id));
            for (int j = 0; j < 3; ++j) {
                Meme s = meme(id + "-s" + QString::number(j));
                s.collection_id = id;
                stickers.append(s);
            }
        }
        model->setCollections(std::make_shared<CollectionIndex>(list, stickers));
    }

    QStringList inserted;
};

TEST_F(PickerGridTest, SelectionFollowsThePointerOnlyAfterARealMovement)
{
    install(catalogue(60));
    show();
    const QPoint onFifth = centreOf(5);
    moveTo(onFifth);
    EXPECT_EQ(model->selected(), 5);
    EXPECT_TRUE(model->userMoved());

    // Arrow keys scroll the grid under the resting pointer: the tiles that
    // slide under it are not selected.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(view->searchField(), Qt::Key_Down);
    settle();
    ASSERT_GT(grid().scrollTop(), 0);
    const qint64 byKeys = model->selected();
    EXPECT_EQ(byKeys, 21);
    // The same screen position again (a synthetic move) is no movement.
    moveTo(onFifth);
    EXPECT_EQ(model->selected(), byKeys);
    // Nor is a wobble of one point, nor movement inside the tile now under it.
    moveTo(onFifth + QPoint(1, 0));
    moveTo(onFifth + QPoint(6, 6));
    EXPECT_EQ(model->selected(), byKeys);
    // Moving onto another tile is.
    const qint64 under = *grid().layout().itemAt(onFifth + QPoint(6, 6) + QPoint(0, grid().scrollTop()));
    moveTo(onFifth + QPoint(158, 6));
    EXPECT_EQ(model->selected(), under + 1);
}

TEST_F(PickerGridTest, CardsFollowTheSameHoverRule)
{
    installCollections(30);
    model->switchTab(Tab::collections);
    show();
    const QPoint resting = centreOf(1);
    moveTo(resting);
    EXPECT_EQ(model->selected(), 1);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(view->searchField(), Qt::Key_Down);
    settle();
    ASSERT_GT(grid().scrollTop(), 0);
    EXPECT_EQ(model->selected(), 17);
    moveTo(resting);
    EXPECT_EQ(model->selected(), 17);
    // Moving onto the selected item only marks the movement.
    model->setUserMoved(false);
    moveTo(centreOf(17));
    EXPECT_EQ(model->selected(), 17);
    EXPECT_TRUE(model->userMoved());
}

TEST_F(PickerGridTest, AClickInsertsThatCellAndAPressThatMovesFurtherDrags)
{
    install(catalogue(10));
    dragStore.cached[model->results()[3].id] = QUrl::fromLocalFile("/tmp/full.png");
    store.thumbnailImages[model->results()[3].id] = QImage(64, 64, QImage::Format_RGB32);
    store.thumbnailImages[model->results()[3].id].fill(Qt::darkGreen);
    show();

    // A click pastes the clicked cell, not the selected one.
    press(centreOf(2));
    release(centreOf(2));
    EXPECT_EQ(inserted, QStringList{model->results()[2].id});

    // Four points of movement is still a click.
    press(centreOf(2));
    moveTo(centreOf(2) + QPoint(4, 0), Qt::LeftButton);
    release(centreOf(2) + QPoint(4, 0));
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(desktop.drags, 0);

    // More than four starts one drag and no click.
    press(centreOf(3));
    moveTo(centreOf(3) + QPoint(4, 1), Qt::LeftButton);
    moveTo(centreOf(3) + QPoint(30, 30), Qt::LeftButton);
    release(centreOf(3) + QPoint(30, 30));
    EXPECT_EQ(desktop.drags, 1);
    EXPECT_EQ(inserted.size(), 2);
    // It lifts the cell's picture at the cell's size, held where it was pressed.
    const QRect tile = grid().layout().itemRect(3).translated(0, -grid().scrollTop());
    ASSERT_EQ(desktop.images.size(), 1u);
    EXPECT_EQ(desktop.images[0].pixmap.deviceIndependentSize().toSize(), tile.size());
    EXPECT_EQ(desktop.images[0].hotSpot, centreOf(3) - tile.topLeft());

    // Released outside its tile, a press is no click.
    press(centreOf(2));
    release(centreOf(2) + QPoint(100, 0));
    EXPECT_EQ(inserted.size(), 2);
}

TEST_F(PickerGridTest, ADragWaitingForItsImageShowsOnItsCell)
{
    install(catalogue(10));
    show();
    const QString dragged = model->results()[1].id, other = model->results()[0].id;
    press(centreOf(1));
    moveTo(centreOf(1) + QPoint(10, 0), Qt::LeftButton);
    ASSERT_EQ(dragStore.downloads.size(), 1u);
    EXPECT_TRUE(grid().isLoading(dragged));
    EXPECT_FALSE(grid().isLoading(other));
    dragStore.downloads[0].second(QUrl::fromLocalFile("/tmp/full.png"));
    EXPECT_FALSE(grid().isLoading(dragged));
    EXPECT_EQ(desktop.drags, 1);
    // Held where it was pressed, however long the image took.
    ASSERT_EQ(desktop.images.size(), 1u);
    EXPECT_EQ(desktop.images[0].hotSpot,
              centreOf(1) - grid().layout().itemRect(1).translated(0, -grid().scrollTop()).topLeft());
    release(centreOf(1) + QPoint(10, 0));
    EXPECT_TRUE(inserted.isEmpty());
}

TEST_F(PickerGridTest, AClickOpensTheClickedCard)
{
    installCollections(5);
    model->switchTab(Tab::collections);
    show();
    press(centreOf(3));
    release(centreOf(3));
    ASSERT_TRUE(model->openCollection());
    EXPECT_EQ(model->openCollection()->id, "c03");
    settle();
    EXPECT_EQ(grid().layout().count(), 3);
}

TEST_F(PickerGridTest, APlaceholderShowsUntilTheThumbnailAndALateThumbnailIsDropped)
{
    QList<Meme> memes = catalogue(8);
    for (Meme &m : memes)
        m.blur = blurOf(Qt::blue);
    install(memes);
    store.holdThumbnails = true;
    show();
    const QString first = model->results()[0].id, second = model->results()[1].id, later = model->results()[7].id;
    ASSERT_TRUE(store.thumbnailAsks.contains(first));
    EXPECT_TRUE(near(colourAt(0), Qt::blue));

    store.answerThumbnail(first, filled(Qt::green));
    EXPECT_TRUE(near(colourAt(0), Qt::green));

    // The grid goes on to show another record before the second's answer.
    hits["x"] = {later};
    model->runSearch("x");
    settle();
    store.answerThumbnail(second, filled(Qt::red));
    settle();
    EXPECT_TRUE(near(colourAt(0), Qt::blue)); // the later record's placeholder
    store.answerThumbnail(later, std::nullopt);
    settle();
    // No thumbnail: an empty tile, neither blue nor red.
    EXPECT_FALSE(near(colourAt(0), Qt::blue));
    EXPECT_FALSE(near(colourAt(0), Qt::red));

    // A repaint of the same record asks nothing again.
    const qsizetype asks = store.thumbnailAsks.size();
    model->setSelected(0);
    model->setStatus("again");
    settle();
    grid().viewport()->grab();
    EXPECT_EQ(store.thumbnailAsks.size(), asks);
}

TEST_F(PickerGridTest, ACardKeepsItsPlaceholderWhenTheThumbnailFails)
{
    installCollections(2);
    model->switchTab(Tab::collections);
    QList<CollectionInfo> list{collection("c00", "Cats")};
    Meme cover = meme("c00-s0");
    cover.collection_id = "c00";
    cover.blur = blurOf(Qt::blue);
    model->setCollections(std::make_shared<CollectionIndex>(list, QList<Meme>{cover}));
    store.holdThumbnails = true;
    show();
    const QPoint coverPoint = centreOf(0) - QPoint(0, 20);
    auto colour = [&] { return grid().viewport()->grab().toImage().pixelColor(coverPoint); };
    EXPECT_TRUE(near(colour(), Qt::blue));
    store.answerThumbnail("c00-s0", std::nullopt);
    EXPECT_TRUE(near(colour(), Qt::blue));
}

TEST_F(PickerGridTest, ScrollingNearTheEndPagesInMoreResults)
{
    QList<Meme> memes = catalogue(300);
    install(memes);
    hits["cat"] = idsOf(memes);
    model->runSearch("cat");
    show();
    ASSERT_EQ(model->results().size(), 60);
    grid().verticalScrollBar()->setValue(grid().verticalScrollBar()->maximum());
    settle();
    EXPECT_EQ(model->results().size(), 120);
    // The Recent tab never pages.
    for (const Meme &m : memes.mid(0, 30))
        userData->recordPick(m.id, "cat");
    model->switchTab(Tab::recent);
    settle();
    grid().verticalScrollBar()->setValue(grid().verticalScrollBar()->maximum());
    settle();
    EXPECT_EQ(model->window(), 120);
}

TEST_F(PickerGridTest, TheSelectionIsInViewAfterEverySearchAndArrowKey)
{
    QList<Meme> memes = catalogue(300);
    install(memes);
    hits["cat"] = idsOf(memes);
    model->runSearch("cat");
    show();
    QScrollBar *bar = grid().verticalScrollBar();
    model->setSelected(40);
    settle();
    const QRect tile = grid().layout().itemRect(40);
    EXPECT_GE(tile.top(), grid().scrollTop());
    EXPECT_LE(tile.bottom(), grid().scrollTop() + grid().viewport()->height());
    // A search that moves the selection to 0 goes back up.
    model->runSearch("cat");
    settle();
    EXPECT_EQ(grid().scrollTop(), 0);

    // The user scrolled away from a selection that stays at 0: a new search
    // (every opening runs one) and Up in the first row show it again.
    const std::vector<std::pair<const char *, std::function<void()>>> reveals{
        {"search", [&] { model->runSearch("cat"); }},
        {"up in the first row", [&] { model->move(0, -1); }},
    };
    for (const auto &[name, reveal] : reveals) {
        SCOPED_TRACE(name);
        bar->setValue(300);
        settle();
        ASSERT_EQ(model->selected(), 0);
        reveal();
        settle();
        EXPECT_EQ(grid().scrollTop(), 0);
    }

    // Paging in more while the user scrolls leaves the scroll alone.
    const qsizetype before = model->results().size();
    bar->setValue(bar->maximum());
    settle();
    ASSERT_GT(model->results().size(), before);
    EXPECT_GT(grid().scrollTop(), 300);
}

TEST_F(PickerGridTest, SlowMovementAcrossAGapSelectsTheTileItEnters)
{
    install(catalogue(10));
    show();
    moveTo(centreOf(1));
    ASSERT_EQ(model->selected(), 1);
    // One point at a time from inside tile 1, over the gap, into tile 2.
    const QRect first = grid().layout().itemRect(1).translated(0, -grid().scrollTop());
    const QRect second = grid().layout().itemRect(2).translated(0, -grid().scrollTop());
    const int y = first.center().y();
    for (int x = first.right() - 2; x <= second.left() + 3; ++x)
        moveTo({x, y});
    EXPECT_EQ(model->selected(), 2);
}

TEST_F(PickerGridTest, AClickTakesThePressedRecordWhenTheListChangesUnderIt)
{
    install(catalogue(10));
    show();
    const QString pressed = model->results()[2].id;
    press(centreOf(2));
    // A cloud merge reorders the results between press and release.
    QList<Meme> merged = model->results();
    std::reverse(merged.begin(), merged.end());
    model->setResults(merged);
    settle();
    ASSERT_NE(model->results()[2].id, pressed);
    release(centreOf(2));
    EXPECT_EQ(inserted, QStringList{pressed});
}

TEST_F(PickerGridTest, FitsTheModelsColumnsToTheViewportAndWritesOnlyChanges)
{
    install(catalogue(60));
    show({680, 460});
    EXPECT_EQ(model->columns(), 4);
    int writes = 0;
    QObject::connect(model.get(), &PickerModel::columnsChanged, [&] { ++writes; });
    view->resize(690, 460);
    settle();
    EXPECT_EQ(writes, 0);
    view->resize(900, 460);
    settle();
    EXPECT_EQ(model->columns(), 5);
    EXPECT_EQ(writes, 1);
    // The scroll bar takes no width: 652 is room for 4 with 60 results too.
    view->resize(652, 460);
    settle();
    EXPECT_EQ(model->columns(), 4);
    view->resize(651, 460);
    settle();
    EXPECT_EQ(model->columns(), 3);
    view->resize(300, 460);
    settle();
    EXPECT_EQ(model->columns(), 2);
}

TEST_F(PickerGridTest, TheScrollBarLiesOverThePaddingAndShowsWhileScrolling)
{
    QList<Meme> memes = catalogue(60);
    install(memes);
    hits["two"] = idsOf(memes.mid(0, 2));
    show({500, 340});
    // The smallest panel fits three columns, whether the list scrolls or not.
    EXPECT_EQ(model->columns(), 3);
    EXPECT_EQ(grid().viewport()->width(), grid().width());
    const QRect first = grid().layout().itemRect(0);
    model->runSearch("two");
    settle();
    EXPECT_EQ(grid().layout().itemRect(0), first);
    model->runSearch("");
    settle();

    QScrollBar *bar = grid().overlayBar();
    EXPECT_FALSE(bar->isVisible());
    // A wheel turn scrolls the grid and shows the bar, clear of every column.
    const QPoint at = centreOf(0);
    QWheelEvent wheel(at, grid().viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid().viewport(), &wheel);
    settle();
    EXPECT_GT(grid().scrollTop(), 0);
    EXPECT_TRUE(bar->isVisible());
    const QRect lastColumn = grid().layout().itemRect(model->columns() - 1);
    EXPECT_GT(bar->geometry().left(), lastColumn.right());
    EXPECT_LE(bar->geometry().right(), grid().width() - 1);
    // Moving it scrolls the grid.
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(grid().scrollTop(), grid().verticalScrollBar()->maximum());
}

TEST_F(PickerGridTest, TheRecentTabShowsItsSectionsOrWhatToDo)
{
    install(catalogue(10));
    model->switchTab(Tab::recent);
    show();
    EXPECT_EQ(grid().emptyText(),
              "Memes you paste or drag show up here: the latest first, then the ones you use most.");
    model->runSearch("cat");
    settle();
    EXPECT_EQ(grid().emptyText(), "Nothing you used matches “cat”.");
    model->runSearch(" ");
    settle();
    EXPECT_EQ(grid().emptyText(), "Nothing you used matches “ ”.");

    for (const char *id : {"m0001", "m0002", "m0001"})
        userData->recordPick(id, "");
    model->runSearch("");
    settle();
    EXPECT_EQ(grid().emptyText(), std::nullopt);
    ASSERT_EQ(grid().layout().sections.size(), 2);
    EXPECT_EQ(grid().layout().sections[0].title, "Recently used");
    EXPECT_EQ(grid().layout().sections[1].title, "Most used");
    EXPECT_EQ(grid().layout().count(), model->results().size());
    // The second section's cell for m0001 is its own item.
    moveTo(centreOf(2));
    EXPECT_EQ(model->selected(), 2);
    EXPECT_EQ(model->recentCellID(2), "most-m0001");
}
