/*
 * Checks which memes the model shows, and in what order, for typed and empty queries, along with
 * paging, prefetching and the search log. Most tests put ids in hits, install a catalogue, search,
 * and compare the resulting ids in order. Typed queries go through the index and are then
 * reordered by picks and favorites, while empty and blank ones are built from user data and a
 * shuffle seeded with the day.
 */
#include "UI/Model/PickerFixture.h"

#include <algorithm>

namespace {

QList<int> range(int n)
{
    QList<int> out;
    for (int i = 0; i < n; ++i)
        out.append(i);
    return out;
}

}

// The daily mix is this shuffle seeded with the day number, so any change to these orders also
// changes the mix shown on a given day. Seed 0 and a single-element list are valid input.
TEST(PickerShuffle, MatchesTheReferenceVectors)
{
    EXPECT_EQ(PickerModel::shuffled(range(10), 1), (QList<int>{7, 6, 4, 1, 0, 2, 5, 8, 3, 9}));
    EXPECT_EQ(PickerModel::shuffled(range(10), 0), (QList<int>{8, 7, 6, 5, 3, 9, 2, 4, 1, 0}));
    EXPECT_EQ(PickerModel::shuffled(range(5), 2), (QList<int>{2, 4, 0, 3, 1}));
    EXPECT_EQ(PickerModel::shuffled(QList<int>{42}, 7), QList<int>{42});
}

// Without an index the query is still stored, but the status keeps its loading text instead of
// claiming zero results.
TEST_F(PickerTest, NoIndexLeavesGridAndStatusAlone)
{
    search("cat");
    EXPECT_EQ(model->status(), "Loading index…");
    EXPECT_TRUE(model->results().isEmpty());
    EXPECT_EQ(model->query(), "cat");
}

TEST_F(PickerTest, PicksAndFavoritesReorderTheIndexHits)
{
    struct Case
    {
        const char *name;
        int picked;     // position of the boosted hit
        int pickCount;  // picks under the query
        bool favorite;
        bool leads;     // shown before the hit at position 0
    };
    // A hit scores 1/(60 + position), plus 0.004 per pick and 0.003 for a favorite, and has to
    // beat the 1/60 ≈ 0.016667 of position 0. Positions 18 and 19 sit on either side of that line:
    // 0.012821 + 0.004 = 0.016821 passes, 0.012658 + 0.004 = 0.016658 just misses.
    const Case cases[] = {
        {"two picks at 10", 10, 2, false, true},   // 1/70 + 0.008 > 1/60
        {"favorite at 3", 3, 0, true, true},       // 1/63 + 0.003 > 1/60
        {"one pick at 18", 18, 1, false, true},    // 1/78 + 0.004 > 1/60
        {"one pick at 19", 19, 1, false, false},   // 1/79 + 0.004 < 1/60
        {"picks cap at five", 40, 9, false, true}, // 1/100 + 0.02
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so each needs fresh user data; picks left by the previous
        // case would boost a second hit.
        SetUp();
        const QList<Meme> memes = catalogue(50);
        hits["grumpy cat"] = idsOf(memes);
        install(memes);
        const QString id = memes[c.picked].id;
        for (int i = 0; i < c.pickCount; ++i)
            userData->recordPick(id, "Grumpy  CAT");
        if (c.favorite) {
            userData->toggleFavorite(id);
            // Unlike picks, a favorite toggled directly on the user data needs a new model to be
            // seen here, and the new model needs its index again.
            rebuildModel();
            install(memes);
        }
        search("grumpy cat");
        const QStringList shown = idsOf(model->results());
        ASSERT_EQ(shown.size(), 50);
        EXPECT_EQ(shown.indexOf(id) < shown.indexOf(memes[0].id), c.leads);
        // Everything else keeps the index's order.
        QStringList rest = shown;
        rest.removeAll(id);
        QStringList expected = idsOf(memes);
        expected.removeAll(id);
        EXPECT_EQ(rest, expected);
    }
}

// An id the index returns but the catalogue lacks leaves no gap, and the remaining hits keep their
// order. An empty hit list yields a real count of zero.
TEST_F(PickerTest, IdsMissingFromTheCatalogueAreDropped)
{
    install(catalogue(3));
    hits["x"] = {"m0002", "gone", "m0000"};
    search("x");
    EXPECT_EQ(idsOf(model->results()), (QStringList{"m0002", "m0000"}));
    hits["y"] = {};
    search("y");
    EXPECT_TRUE(model->status().startsWith("0 results · "));
}

TEST_F(PickerTest, EmptyQueryShowsFavoritesRecentsThenTheDaysMix)
{
    const QList<Meme> memes = catalogue(1000);
    userData->recordPick("m0500", "");
    userData->recordPick("m0007", "");
    for (const char *id : {"m0001", "m0002", "m0007"})
        userData->toggleFavorite(id);
    rebuildModel();
    install(memes);

    search("");
    const QStringList shown = idsOf(model->results());
    ASSERT_EQ(shown.size(), 60);
    // Favorites come latest first: m0007, m0002, m0001. The recents are m0007 and m0500, but m0007
    // is already shown, so one more is added. These four leave 56 places of the 60 for the mix.
    EXPECT_EQ(shown.mid(0, 4), (QStringList{"m0007", "m0002", "m0001", "m0500"}));
    // The rest follow the explore order: the catalogue by id, shuffled with the day.
    QStringList explore = idsOf(PickerModel::shuffled(memes, std::uint64_t(day)));
    for (const QString &taken : shown.mid(0, 4))
        explore.removeAll(taken);
    EXPECT_EQ(shown.mid(4), explore.mid(0, 56));
    EXPECT_EQ(model->status(), "★ favorites, recents, then a fresh mix every day · ↵ paste · drag to insert · "
                               "Ctrl+D favorite · Ctrl+E caption · esc close");

    // Blanks have no tokens: the same list, but a count for a head.
    search("   ");
    EXPECT_EQ(idsOf(model->results()), shown);
    EXPECT_TRUE(model->status().startsWith("60 results · ↵ paste"));
    // Neither the empty nor the blank query reached the index.
    EXPECT_EQ(indexCalls, 0);
}

// Favorites are not cut to the window of 60: all 70 appear, newest first, and no mix is added
// after them.
TEST_F(PickerTest, AllFavoritesAreShownEvenBeyondTheWindow)
{
    const QList<Meme> memes = catalogue(200);
    for (int i = 0; i < 70; ++i)
        userData->toggleFavorite(memes[i].id);
    rebuildModel();
    install(memes);
    search("");
    ASSERT_EQ(model->results().size(), 70);
    EXPECT_EQ(model->results().first().id, memes[69].id);
    EXPECT_EQ(model->results().last().id, memes[0].id);
}

TEST_F(PickerTest, ExploreOrderHoldsForTheDayAndFollowsTheCatalogue)
{
    QList<Meme> memes = catalogue(300);
    std::reverse(memes.begin(), memes.end()); // the order given does not matter, ids do
    install(memes);
    search("");
    const QStringList first = idsOf(model->results());
    search("");
    EXPECT_EQ(idsOf(model->results()), first);

    // The model asks for the day when it searches, so a new day takes effect at the next search
    // without reinstalling anything.
    day += 1;
    search("");
    const QStringList nextDay = idsOf(model->results());
    EXPECT_NE(nextDay, first);
    QList<Meme> sorted = memes;
    std::sort(sorted.begin(), sorted.end(), [](const Meme &a, const Meme &b) { return a.id < b.id; });
    EXPECT_EQ(nextDay, idsOf(PickerModel::shuffled(sorted, std::uint64_t(day)).mid(0, 60)));

    memes.append(meme("m9999"));
    // No search follows: installing an index re-runs the current query by itself.
    install(memes);
    EXPECT_NE(idsOf(model->results()), nextDay);

    // A catalogue of the same size with other records: its own records only.
    const QList<Meme> other = catalogue(301, "n");
    install(other);
    EXPECT_EQ(idsOf(model->results()), idsOf(PickerModel::shuffled(other, std::uint64_t(day)).mid(0, 60)));
    // The same catalogue again keeps the day's mix.
    install(other);
    EXPECT_EQ(idsOf(model->results()), idsOf(PickerModel::shuffled(other, std::uint64_t(day)).mid(0, 60)));
}

TEST_F(PickerTest, OwnMatchesComeFirstOnceAndAtMostEight)
{
    QList<Meme> mine;
    for (int i = 0; i < 10; ++i)
        mine.append(meme(QString("g_%1").arg(i, 12, 10, QChar('0')), "happy dog"));
    model->setMine(mine);
    QList<Meme> memes = catalogue(5);
    memes.append(mine[1]); // the same id in the catalogue
    // Ten own memes match and eight are shown. The one that is also an index hit is dropped from
    // the index part, leaving m0000 and m0001, so the total is 8 + 2 = 10. localResults still
    // holds all three hits.
    hits["happy"] = {"m0000", mine[1].id, "m0001"};
    install(memes);

    search("happy");
    const QStringList shown = idsOf(model->results());
    EXPECT_EQ(shown.mid(0, 8), idsOf(mine.mid(0, 8)));
    EXPECT_EQ(shown.mid(8), (QStringList{"m0000", "m0001"}));
    EXPECT_EQ(model->status(), "10 results (8 of yours) · ↵ paste · drag to insert · Ctrl+D favorite · Ctrl+E "
                               "caption · esc close");
    EXPECT_EQ(model->localResults().size(), 3);

    // No tokens: no own matches.
    search("!!");
    EXPECT_TRUE(model->mineMatches().isEmpty());
}

TEST_F(PickerTest, PagingGrowsTheWindowAndKeepsTheSelection)
{
    const QList<Meme> memes = catalogue(95);
    hits["cat"] = idsOf(memes);
    install(memes);
    // Sixty hits fill the first window, which is what makes the model assume there may be more.
    hits["cat"] = idsOf(memes).mid(0, 60); // exactly the first window
    search("cat");
    EXPECT_TRUE(model->moreAvailable());
    model->setSelected(7);
    const QString kept = model->results()[7].id;

    // With 60 results, paging starts at index 45, within the last fifteen; 44 does nothing. The
    // window then doubles to 120 and the index is asked again with that limit. It returns 95,
    // fewer than asked, which marks the list as exhausted.
    model->loadMoreIfNeeded(44);
    EXPECT_EQ(model->window(), 60);
    hits["cat"] = idsOf(memes);
    // A new hit ahead of the selection shifts it; the selected meme follows.
    hits["cat"].move(90, 0);
    model->loadMoreIfNeeded(45);
    EXPECT_EQ(model->window(), 120);
    EXPECT_EQ(limits.last(), 120);
    EXPECT_EQ(model->results().size(), 95);
    EXPECT_FALSE(model->moreAvailable());
    EXPECT_EQ(model->results()[model->selected()].id, kept);
    EXPECT_EQ(model->selected(), 8);
    EXPECT_EQ(model->status(), "95 results (all) · ↵ paste · drag to insert · Ctrl+D favorite · Ctrl+E caption · "
                               "esc close");

    // Exhausted: no more paging.
    const int calls = indexCalls;
    model->loadMoreIfNeeded(94);
    EXPECT_EQ(indexCalls, calls);
}

// Index 59 is the last of a full window and would load more on the Memes tab; on another tab the
// window must stay as it was.
TEST_F(PickerTest, PagingOnlyOnTheMemesTabNearTheEnd)
{
    const QList<Meme> memes = catalogue(200);
    hits["cat"] = idsOf(memes);
    install(memes);
    search("cat");
    model->switchTab(PickerModel::Tab::recent);
    model->loadMoreIfNeeded(59);
    EXPECT_EQ(model->window(), 60);
}

TEST_F(PickerTest, PrefetchesTheSelectionAndTheFirstResults)
{
    const QList<Meme> memes = catalogue(40);
    hits["cat"] = idsOf(memes);
    install(memes);
    search("cat");
    // Five rows of four columns lead to index 20. The wish is the selected meme first and then the
    // first twelve results, 13 in all; a selection already among those twelve is not listed twice.
    // Thumbnails are preloaded for the first 24.
    model->move(0, 5); // index 20
    const QList<Meme> wish = store.wishes.last();
    ASSERT_EQ(wish.size(), 13);
    EXPECT_EQ(wish[0].id, "m0020");
    EXPECT_EQ(idsOf(wish.mid(1)), idsOf(memes.mid(0, 12)));
    EXPECT_EQ(idsOf(store.thumbnails.last()), idsOf(memes.mid(0, 24)));

    model->move(-100, -100); // index 0: already among the first twelve
    EXPECT_EQ(idsOf(store.wishes.last()), idsOf(memes.mid(0, 12)));
}

TEST_F(PickerTest, KeystrokeSearchesLogTheSearchEvent)
{
    const QList<Meme> memes = catalogue(30);
    hits["cat"] = idsOf(memes.mid(0, 12));
    QList<Meme> mine{meme("g_000000000001", "cat")};
    model->setMine(mine);
    install(memes);
    // Clears the log after the setup and before the searches, so the count below covers just these
    // two.
    forgetEvents();

    search("cat", true);
    search("cat", false); // the program's own searches log nothing
    const QList<QJsonObject> logged = events("search");
    ASSERT_EQ(logged.size(), 1);
    const QJsonObject e = logged.first();
    EXPECT_EQ(e.value("q").toString(), "cat");
    EXPECT_EQ(e.value("results").toInt(), 12); // own matches not counted
    EXPECT_EQ(e.value("index").toInt(), 30);
    EXPECT_EQ(e.value("engine").toString(), "fts5");
    EXPECT_GE(e.value("ms").toDouble(), 0);
    EXPECT_GE(e.value("compute_ms").toDouble(), 0);
}
