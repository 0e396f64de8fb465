/*
 * Checks how answers from a remote search join the local results. A search shows the catalogue's
 * hits at once and may set a timer; runTimers() stands for the end of the pause, after which the
 * request appears in remote->requests. The test plays the server by calling done() on it, now or
 * after the user has moved on. The client has to be in remote before the search that should use
 * it.
 */
#include "UI/Model/PickerFixture.h"

// Timers and answers are set off by hand, so no test here depends on real time.
class PickerCloudTest : public PickerTest
{
protected:
    // A catalogue where "cat" finds the first n records.
    void catalogueWithHits(int n)
    {
        memes = catalogue(200);
        hits["cat"] = idsOf(memes.mid(0, n));
        for (const char *q : {"c", "ca", "ab"})
            hits[q] = idsOf(memes.mid(0, n));
        install(memes);
    }

    QList<Meme> memes;
};

TEST_F(PickerCloudTest, OtherModeAsksAfterAPauseForTheLastQueryOnly)
{
    remote = std::make_shared<FakeRemote>("meili:x", false);
    catalogueWithHits(30);
    search("c", true);
    search("ca", true);
    search("cat", true);
    // The earlier timers are still in the list, but run without effect: of three searches one
    // request comes out.
    ASSERT_EQ(timers.size(), 3);
    EXPECT_EQ(timers.last().first, 100);
    runTimers();
    ASSERT_EQ(remote->requests.size(), 1);
    EXPECT_EQ(remote->requests[0].text, "cat");
    EXPECT_FALSE(remote->requests[0].hybrid);

    // Takes effect with the next search; the request above was made without it.
    DebugFlags::setSemanticSearch(true);
    search(" cat ");
    runTimers();
    EXPECT_TRUE(remote->requests.last().hybrid);
    EXPECT_EQ(remote->requests.last().text, " cat "); // as typed
}

TEST_F(PickerCloudTest, WorkerModeAsksOnlyWhenTheCatalogueFoundAlmostNothing)
{
    struct Case { const char *query; int local; bool asks; };
    // Three local hits are enough to stay local, two are not. "ab" and "!!" do not ask even with
    // no hits at all.
    const Case cases[] = {{"cat", 3, false}, {"cat", 2, true}, {"ab", 0, false}, {"!!", 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.query) + " with " + std::to_string(c.local));
        // A fresh model and empty timer list for each row; the run by the test framework covers
        // just the start of the test.
        SetUp();
        remote = std::make_shared<FakeRemote>("worker:x", true);
        catalogueWithHits(c.local);
        search(c.query, true);
        // A row that does not ask may have no timer at all, so the delay is checked only if there
        // is one.
        if (!timers.isEmpty()) {
            EXPECT_EQ(timers.last().first, 300);
        }
        runTimers();
        EXPECT_EQ(remote->requests.size(), c.asks ? 1 : 0);
    }
}

TEST_F(PickerCloudTest, FusionMergesCountsAndLogs)
{
    remote = std::make_shared<FakeRemote>("meili:x", false);
    memes = catalogue(10);
    hits["cat"] = idsOf(memes.mid(0, 4));
    install(memes);
    forgetEvents();
    search("cat", true);
    runTimers();
    ASSERT_EQ(remote->requests.size(), 1);

    // Two of the five are also local; the cloud's copy of a local meme loses.
    Meme cloudCopy = memes[1];
    cloudCopy.description = "the cloud's copy";
    const QList<Meme> answer{cloudCopy, meme("c1"), memes[3], meme("c2"), meme("c3")};
    remote->requests[0].done(answer, 123.45);

    // Four local hits and three new ones make seven; the two shared memes are counted once.
    EXPECT_EQ(model->status(), "7 results (+3 from cloud) · ↵ paste · drag to insert · Ctrl+D favorite · esc close");
    // m0001: 1/61 + 1/60 leads; m0003: 1/63 + 1/62; then m0000 (1/60) and c1 (1/61)...
    EXPECT_EQ(idsOf(model->results()), (QStringList{"m0001", "m0003", "m0000", "c1", "m0002", "c2", "c3"}));
    EXPECT_EQ(model->results()[0], memes[1]);
    const QList<QJsonObject> logged = events("search_remote");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].value("q").toString(), "cat");
    EXPECT_EQ(logged[0].value("hits").toInt(), 5);
    EXPECT_EQ(logged[0].value("added").toInt(), 3);
    // The time is logged with one decimal: 123.45 becomes 123.5.
    EXPECT_DOUBLE_EQ(logged[0].value("ms").toDouble(), 123.5);
    EXPECT_FALSE(logged[0].value("hybrid").toBool());
    // Paging later rebuilds from the catalogue alone; local state is untouched.
    EXPECT_EQ(model->localResults().size(), 4);
}

TEST_F(PickerCloudTest, EqualScoresGoByIdAndOwnMatchesStayInFront)
{
    remote = std::make_shared<FakeRemote>("meili:x", false);
    memes = catalogue(3);
    hits["cat"] = {"m0001"};
    // The user's own meme matches by its title and goes in front of the scored list.
    QList<Meme> mine{meme("g_000000000001", "cat")};
    model->setMine(mine);
    install(memes);
    search("cat");
    runTimers();
    remote->requests[0].done(QList<Meme>{meme("a0")}, 5);
    // a0 (cloud 0) and m0001 (local 0) both score 1/60: the smaller id first.
    EXPECT_EQ(idsOf(model->results()), (QStringList{"g_000000000001", "a0", "m0001"}));
    EXPECT_EQ(model->status(), "3 results (+1 from cloud) · ↵ paste · drag to insert · Ctrl+D favorite · esc close");
}

TEST_F(PickerCloudTest, StaleOrFailedAnswersChangeNothing)
{
    remote = std::make_shared<FakeRemote>("meili:x", false);
    catalogueWithHits(5);
    search("ca");
    runTimers();
    search("cat"); // typed on: the pending answer is for "ca"
    const QList<Meme> before = model->results();
    const int cancels = remote->cancels;
    EXPECT_GE(cancels, 1);
    // The answer arrives although its search was cancelled, so the model itself has to see that it
    // is out of date.
    remote->requests[0].done(QList<Meme>{meme("zz")}, 1);
    EXPECT_EQ(model->results(), before);

    runTimers();
    remote->requests[1].done(std::nullopt, 1); // failed or cancelled
    EXPECT_EQ(model->results(), before);

    search("cat");
    runTimers();
    model->switchTab(PickerModel::Tab::recent);
    EXPECT_GT(remote->cancels, cancels);
    remote->requests[2].done(QList<Meme>{meme("zz")}, 1);
    EXPECT_FALSE(idsOf(model->results()).contains("zz"));

    // Switching before the pause is over: the pending search never runs.
    model->switchTab(PickerModel::Tab::memes);
    search("cat");
    model->switchTab(PickerModel::Tab::recent);
    runTimers();
    // Still the three requests from above: "ca", then "cat" twice.
    EXPECT_EQ(remote->requests.size(), 3);
}

TEST_F(PickerCloudTest, TheUsersSelectionSurvivesTheMerge)
{
    remote = std::make_shared<FakeRemote>("meili:x", false);
    catalogueWithHits(5);
    search("cat");
    runTimers();
    model->move(3, 0); // m0003
    remote->requests[0].done(QList<Meme>{meme("a0"), meme("a1")}, 1);
    // The selection follows the meme, not the position. With a0 and a1 merged in, m0003 moves from
    // index 3 to 5.
    EXPECT_EQ(model->results()[model->selected()].id, "m0003");

    search("cat");
    runTimers();
    model->setSelected(3); // not the user's doing
    remote->requests[1].done(QList<Meme>{meme("a0")}, 1);
    // A selection not made through move() is given up, and the merge goes back to the first
    // result.
    EXPECT_EQ(model->selected(), 0);
}

TEST_F(PickerCloudTest, TheMergedListIsCutToTheWindow)
{
    remote = std::make_shared<FakeRemote>("meili:x", false);
    catalogueWithHits(60);
    search("cat");
    runTimers();
    QList<Meme> cloud;
    for (int i = 0; i < 60; ++i)
        cloud.append(meme(QString("c%1").arg(i, 3, 10, QChar('0'))));
    remote->requests[0].done(cloud, 1);
    // 120 candidates are cut to the window of 60, while the status still counts all 60 from the
    // cloud.
    EXPECT_EQ(model->results().size(), 60);
    EXPECT_EQ(model->status(), "60 results (+60 from cloud) · ↵ paste · drag to insert · Ctrl+D favorite · esc close");

    // More local hits, so that the next page has something to load.
    hits["cat"] = idsOf(memes.mid(0, 120));
    model->loadMoreIfNeeded(59); // window 120: paging shows the catalogue alone
    EXPECT_EQ(model->results().size(), 120);
    EXPECT_FALSE(idsOf(model->results()).contains("c000"));
    model->runSearch("cat"); // keeps window 120
    runTimers();
    remote->requests.last().done(cloud, 1);
    EXPECT_EQ(model->results().size(), 120);
}

TEST_F(PickerCloudTest, TheClientIsKeptWhileItsConfigurationHolds)
{
    remote = std::make_shared<FakeRemote>("meili:x", false);
    // Holds on to the first client, as remote is about to be replaced.
    auto first = remote;
    catalogueWithHits(5);
    search("cat");
    remote = std::make_shared<FakeRemote>("meili:x", false); // same identity: the old one stays
    search("cat");
    runTimers();
    // Both searches went to this client, but the second replaced the first before the pause ended.
    EXPECT_EQ(first->requests.size(), 1);
    EXPECT_TRUE(remote->requests.isEmpty());

    // A different identity makes the model take the new client.
    remote = std::make_shared<FakeRemote>("meili:y", false);
    search("cat");
    runTimers();
    EXPECT_EQ(remote->requests.size(), 1);

    remote.reset(); // configuration removed
    search("cat");
    EXPECT_TRUE(timers.isEmpty());
}
