/*
 * Checks the Collections, Recent and Mine tabs, and how selection, Return, Escape and favorites
 * behave across them. Each tab builds its results from its own source: the collection index, the
 * pick history, or own memes plus favorite stickers. The query is kept when the tab changes and
 * filters the new tab, while opening or closing a collection clears it. Data set while a tab that
 * shows it is open appears without another search.
 */
#include "UI/Model/PickerFixture.h"

using Tab = PickerModel::Tab;

namespace {

// count is what the collection claims to hold, independent of how many stickers the index is
// given, so a test can make the two differ.
CollectionInfo collection(const QString &id, const QString &name, qint64 count, const QString &cover = {})
{
    CollectionInfo c;
    c.id = id;
    c.name = name;
    c.name_en = name;
    c.cover = cover;
    c.count = count;
    c.owner = "server";
    c.source = "server";
    return c;
}

// collectionID ties the sticker to its collection, and order is its place within it.
Meme sticker(const QString &id, const QString &collectionID, const QString &ocr, qint64 order)
{
    Meme m = meme(id, ocr);
    m.collection_id = collectionID;
    m.order = order;
    return m;
}

}

class PickerTabsTest : public PickerTest
{
protected:
    // Cats claims 40 stickers but two are supplied, which is where "2 of 40" comes from. Dogs has
    // no cover, to test the missing case. Call it after the model is rebuilt, since it loads the
    // current one.
    void installCollections()
    {
        cats = collection("cats", "Cats", 40, "s1");
        dogs = collection("dogs", "Dogs", 2);
        stickers = {sticker("s1", "cats", "sleepy cat", 0), sticker("s2", "cats", "angry cat", 1),
                    sticker("s3", "dogs", "happy dog", 0)};
        model->setCollections(std::make_shared<CollectionIndex>(QList<CollectionInfo>{cats, dogs}, stickers));
    }

    CollectionInfo cats, dogs;
    QList<Meme> stickers;
};

TEST_F(PickerTabsTest, StartsEmptyAndWaitingForTheIndex)
{
    EXPECT_EQ(model->tab(), Tab::memes);
    EXPECT_EQ(model->columns(), 4);
    EXPECT_EQ(model->window(), 60);
    EXPECT_EQ(model->status(), "Loading index…");
    EXPECT_TRUE(model->accessibilityOK());
    EXPECT_FALSE(model->tourStep());
    EXPECT_EQ(model->placeholder(), "Search memes…");

    userData->toggleFavorite("m0001");
    rebuildModel();
    EXPECT_EQ(model->favorites(), QSet<QString>{"m0001"});
}

TEST_F(PickerTabsTest, TabsCycleAndSwitchingToTheSameTabDoesNothing)
{
    install(catalogue(10));
    installCollections();
    model->switchTab(Tab::collections);
    model->open(cats);
    int results = 0;
    // Connected after the collection is opened, so the counter sees just the repeated switch. That
    // switch must send no signal and must leave the open collection alone.
    QObject::connect(model.get(), &PickerModel::resultsChanged, [&] { ++results; });
    model->switchTab(Tab::collections);
    EXPECT_EQ(results, 0);
    EXPECT_TRUE(model->openCollection());

    // Starts from Collections, so these four steps make one full cycle back to it.
    const Tab order[] = {Tab::recent, Tab::mine, Tab::memes, Tab::collections};
    for (Tab expected : order) {
        model->toggleTab();
        EXPECT_EQ(model->tab(), expected);
        EXPECT_FALSE(model->openCollection()); // leaving or entering closes it
    }
}

TEST_F(PickerTabsTest, MovingClampsWithoutWrapping)
{
    struct Case { qint64 from, dx, dy, to; };
    // Ten memes in four columns. Down from 8 would be 12 and stops at 9; up from 2 would be -2 and
    // stops at 0; right from 9 stays.
    const Case cases[] = {{8, 0, 1, 9}, {0, -1, 0, 0}, {2, 0, -1, 0}, {5, 0, 1, 9}, {3, 1, 0, 4}, {9, 1, 0, 9}};
    const QList<Meme> memes = catalogue(10);
    hits["x"] = idsOf(memes);
    install(memes);
    search("x");
    for (const Case &c : cases) {
        model->setSelected(c.from);
        model->move(c.dx, c.dy);
        EXPECT_EQ(model->selected(), c.to) << c.from << " by " << c.dx << "," << c.dy;
    }
    EXPECT_TRUE(model->userMoved());

    search("nothing");
    // setSelected accepts an index beyond an empty list, and moving there leaves it unchanged
    // instead of clamping it.
    model->setSelected(3);
    model->move(1, 0);
    EXPECT_EQ(model->selected(), 3);
    EXPECT_TRUE(model->userMoved());
}

TEST_F(PickerTabsTest, ReturnInsertsOrOpensOnlyValidSelections)
{
    QList<Meme> inserted;
    model->onInsert = [&](const Meme &m) { inserted.append(m); };
    const QList<Meme> memes = catalogue(3);
    hits["x"] = idsOf(memes);
    install(memes);
    search("none");
    model->insertSelected();
    EXPECT_TRUE(inserted.isEmpty());
    search("x");
    // insertSelected checks the selection against what is shown, because setSelected does not.
    // With two collections, selecting 5 and pressing Return opens nothing, while 0 opens the
    // first. On the Memes tab the same call hands the meme to onInsert.
    model->setSelected(2);
    model->insertSelected();
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0], memes[2]);

    installCollections();
    model->switchTab(Tab::collections); // the query stays: no collection matches "x"
    EXPECT_TRUE(model->collectionList().isEmpty());
    model->runSearch("");
    model->setSelected(5);
    model->insertSelected();
    EXPECT_FALSE(model->openCollection());
    model->setSelected(0);
    model->insertSelected();
    EXPECT_EQ(model->openCollection(), cats);
}

TEST_F(PickerTabsTest, CollectionsListOpenAndBack)
{
    model->switchTab(Tab::collections);
    EXPECT_TRUE(model->results().isEmpty());
    EXPECT_EQ(model->status(), "Collections are loading… (is the server running?)");
    EXPECT_EQ(model->placeholder(), "Search collections…");

    installCollections(); // shown at once
    EXPECT_EQ(model->collectionList().size(), 2);
    EXPECT_EQ(model->status(), "2 collections · ↵ open · drag to insert · ⇥ memes · esc close");
    EXPECT_EQ(model->cover(cats)->id, "s1");
    EXPECT_FALSE(model->cover(dogs));
    EXPECT_TRUE(model->showingCollectionList());
    // The collection list shows no memes, so the prefetch wish is replaced by an empty one.
    EXPECT_TRUE(store.wishes.last().isEmpty());

    // The token rises by one when a collection opens and again when it closes, both times together
    // with a cleared query.
    const qint64 token = model->focusToken();
    model->runSearch("cat");
    model->open(cats);
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(model->focusToken(), token + 1);
    EXPECT_TRUE(model->collectionList().isEmpty());
    EXPECT_EQ(idsOf(model->results()), (QStringList{"s1", "s2"}));
    EXPECT_EQ(model->status(), "2 of 40 stickers in Cats · ↵ paste · drag to insert · ⇥ memes · esc back");
    EXPECT_EQ(model->placeholder(), "Search in Cats…");
    model->runSearch("angry");
    EXPECT_EQ(idsOf(model->results()), QStringList{"s2"});

    // Escape works in levels: with a collection open it goes back to the list and reports true; at
    // the list or on the Memes tab it returns false and changes nothing here.
    EXPECT_TRUE(model->handleEscape());
    EXPECT_FALSE(model->openCollection());
    EXPECT_EQ(model->query(), "");
    EXPECT_EQ(model->focusToken(), token + 2);
    EXPECT_EQ(model->collectionList().size(), 2);
    EXPECT_EQ(model->status(), "2 collections · ↵ open · drag to insert · ⇥ memes · esc close");
    EXPECT_FALSE(model->handleEscape());
    model->switchTab(Tab::memes);
    EXPECT_FALSE(model->handleEscape());
}

TEST_F(PickerTabsTest, FavoritesToggleInStepWithTheUserData)
{
    const QList<Meme> memes = catalogue(3);
    hits["x"] = idsOf(memes);
    install(memes);
    search("x");
    model->setSelected(1);
    // The toggle updates the model's set and the user data together, so no rebuild is needed. The
    // grid keeps its order until the next search, and a selection outside the results toggles
    // nothing.
    model->toggleFavoriteSelected();
    EXPECT_EQ(model->favorites(), QSet<QString>{"m0001"});
    EXPECT_EQ(userData->favorites(), QStringList{"m0001"});
    model->toggleFavoriteSelected();
    EXPECT_TRUE(model->favorites().isEmpty());
    EXPECT_TRUE(userData->favorites().isEmpty());
    EXPECT_EQ(idsOf(model->results()), idsOf(memes)); // no search ran

    model->setSelected(7);
    model->toggleFavoriteSelected();
    EXPECT_TRUE(userData->favorites().isEmpty());
}

TEST_F(PickerTabsTest, LoadingReRunsOnlyTheSearchesThatShowIt)
{
    QList<Meme> memes = catalogue(3);
    memes.append(meme("m0000", "a second record with the first id"));
    hits["x"] = {"m0000"};
    install(memes);
    search("x");
    EXPECT_EQ(model->results()[0], memes[0]); // the first record of an id wins

    model->switchTab(Tab::recent);
    int results = 0;
    QObject::connect(model.get(), &PickerModel::resultsChanged, [&] { ++results; });
    // On the Recent tab these memes change the count but send no resultsChanged. They carry no
    // text, so the kept query "x" hides them on the Mine tab until it is cleared.
    model->setMine({meme("g_000000000001"), meme("g_000000000002")});
    EXPECT_EQ(model->mineCount(), 2);
    EXPECT_EQ(results, 0);
    model->switchTab(Tab::mine);
    EXPECT_EQ(model->results().size(), 0); // the query "x" is kept
    model->runSearch("");
    EXPECT_EQ(model->results().size(), 2);
}

TEST_F(PickerTabsTest, RecentSectionsFromHistory)
{
    const QList<Meme> memes = catalogue(40);
    install(memes);
    installCollections();
    for (int i = 0; i < 30; ++i)
        userData->recordPick(memes[i].id, "");
    userData->recordPick(memes[29].id, ""); // m0029: twice
    userData->recordPick("s2", "");         // a sticker
    // An id found in no source is skipped and takes none of the 24 places.
    userData->recordPick("gone", "");       // exists nowhere
    model->setMine({meme("g_000000000001", "my cat")});
    userData->recordPick("g_000000000001", "");
    model->switchTab(Tab::recent);

    // Recent holds the latest distinct picks, cut to 24. Most used lists m0029 alone, the one meme
    // picked more than once. Both sections share one flat result list, so the second starts at
    // index 24 and the total is 25.
    const auto &sections = model->recentSections();
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].id, "recent");
    EXPECT_EQ(sections[0].title, "Recently used");
    EXPECT_EQ(sections[0].items.size(), 24);
    EXPECT_EQ(idsOf(sections[0].items.mid(0, 3)), (QStringList{"g_000000000001", "s2", "m0029"}));
    EXPECT_EQ(sections[1].id, "most");
    EXPECT_EQ(sections[1].title, "Most used");
    EXPECT_EQ(sections[1].start, 24);
    EXPECT_EQ(idsOf(sections[1].items), QStringList{"m0029"});
    EXPECT_EQ(model->results().size(), 25);
    EXPECT_EQ(model->status(), "24 recent · 1 most used · ↵ paste · drag to insert · Ctrl+D favorite · ⇥ next tab · "
                               "esc close");
    // m0029 appears in both sections, so the section name goes into the cell id to keep the two
    // cells distinct. An index past the end has no id.
    EXPECT_EQ(model->recentCellID(2), "recent-m0029");
    EXPECT_EQ(model->recentCellID(24), "most-m0029");
    EXPECT_FALSE(model->recentCellID(25));

    model->runSearch("cat"); // matches the sticker and the own item
    EXPECT_EQ(idsOf(model->results()), (QStringList{"g_000000000001", "s2"}));
    // A section left empty by the filter is dropped, yet the status still reports it as 0.
    ASSERT_EQ(model->recentSections().size(), 1);
    EXPECT_EQ(model->status().left(22), "2 recent · 0 most used");

    model->runSearch("zzz");
    EXPECT_TRUE(model->recentSections().isEmpty());
    EXPECT_EQ(model->placeholder(), "Search memes you used…");
}

TEST_F(PickerTabsTest, MineListsOwnItemsThenFavoriteStickersOldestFirst)
{
    install(catalogue(3));
    model->switchTab(Tab::mine);
    EXPECT_EQ(model->status(), "Nothing here yet. Click ＋ Add to bring in your Genmoji or images, or press Ctrl+D on "
                               "a sticker. Yours stay on this computer.");

    installCollections();
    // Toggled directly on the user data; the setMine call below refreshes the open tab, which then
    // lists them. m0001 is a catalogue meme and not a sticker, so it is left out. The order is
    // oldest first, the reverse of the empty query on the Memes tab.
    for (const char *id : {"s3", "m0001", "s1"}) // s3 is the oldest favorite
        userData->toggleFavorite(id);
    model->setMine({meme("g_000000000001", "my cat"), meme("g_000000000002", "my dog")});
    EXPECT_EQ(idsOf(model->results()), (QStringList{"g_000000000001", "g_000000000002", "s3", "s1"}));
    EXPECT_EQ(model->status(), "2 yours · 2 favorite stickers · ↵ paste · drag to insert · Ctrl+D favorite · ⇥ next "
                               "tab · esc close");

    model->runSearch("cat");
    EXPECT_EQ(idsOf(model->results()), (QStringList{"g_000000000001", "s1"}));
    // Each query word has to begin some word of the item: "hap" matches "happy" and "do" matches
    // "dog".
    model->runSearch("hap do");
    EXPECT_EQ(idsOf(model->results()), QStringList{"s3"});
    model->runSearch("zebra");
    EXPECT_EQ(model->status(), "0 yours · 0 favorite stickers · ↵ paste · drag to insert · Ctrl+D favorite · ⇥ next "
                               "tab · esc close");
    EXPECT_EQ(model->placeholder(), "Search my Genmoji, images and favorite stickers…");
}

TEST_F(PickerTabsTest, TabSearchesMatchEveryFieldButIdsAndPaths)
{
    install(catalogue(1));
    // Here the id would match partially, but it is the template that makes "hap do" succeed. The
    // next item has the same words in its id and path alone and must stay hidden.
    Meme dog = meme("happy_do_id");
    dog.template_ = "Happy Dog";
    Meme idOnly = meme("happy_dog");
    idOnly.full = "happy/dog.png";
    Meme tagged = meme("t1");
    tagged.actions = QStringList{"dancing"};
    tagged.character = "Doge";
    model->setMine({dog, idOnly, tagged});
    userData->recordPick("happy_do_id", "");
    userData->recordPick("happy_dog", "");
    userData->recordPick("t1", "");
    model->switchTab(Tab::recent);
    model->runSearch("hap do");
    EXPECT_EQ(idsOf(model->results()), QStringList{"happy_do_id"});
    // The two words may match in different fields: "danc" in the actions and "dog" in the
    // character "Doge".
    model->runSearch("danc dog");
    EXPECT_EQ(idsOf(model->results()), QStringList{"t1"});
}
