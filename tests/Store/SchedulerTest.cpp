/*
 * Checks which download the store starts next, and when, by counting the requests that reach a
 * loopback server. A test usually shuts a gate for each image, starts prefetches or on-demand
 * downloads, and waits for the expected request. Opening a gate then lets one download finish and
 * frees its place for the next. What should happen is awaited with spinUntil, while what should
 * not happen is looked for after settle has let some time pass.
 */
#include "StoreTestSupport.h"

namespace {

class SchedulerTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Filled before the handler is installed, since the handler reads this member on each
        // request.
        jpeg = imageBytes("jpg");
        server.setHandler(gates.handler([this](const QString &) { return FakeServer::Reply{200, jpeg}; }));
    }

    // Shuts the gate before handing out the meme, so no download of it can finish before open is
    // called. The gate's key is the path the server receives, with a leading slash: "a" gives the
    // gate "/memes/a.jpg" but the meme path "memes/a.jpg".
    Meme image(const QString &name)
    {
        gates.hold("/memes/" + name + ".jpg");
        return memeFor(name, "memes/" + name + ".jpg", {}, jpeg.size());
    }
    // The gate stays open afterwards, so a repeated request for the same image is answered at
    // once.
    void open(const QString &name) { gates.open("/memes/" + name + ".jpg"); }
    // Counts a request when it arrives, even while its answer is still held.
    int requests(const QString &name) const { return server.count("memes/" + name + ".jpg"); }
    bool cached(const Meme &meme) const { return store->cachedFullURL(meme).has_value(); }

    QByteArray jpeg;
};

TEST_F(SchedulerTest, DefaultsPrefetchOneAtATimeInWishOrder)
{
    const Meme a = image("a"), b = image("b"), c = image("c");
    store->prefetch({a, b, c});
    ASSERT_TRUE(spinUntil([&] { return requests("a") == 1; }));
    settle();
    EXPECT_EQ(requests("b"), 0);
    EXPECT_EQ(requests("c"), 0);

    open("a");
    ASSERT_TRUE(spinUntil([&] { return requests("b") == 1; }));
    // No waiting needed: b may start only once a has finished.
    EXPECT_TRUE(cached(a));
    settle();
    EXPECT_EQ(requests("c"), 0);

    open("b");
    ASSERT_TRUE(spinUntil([&] { return requests("c") == 1; }));
    open("c");
    ASSERT_TRUE(spinUntil([&] { return cached(c); }));
    // Three in total means one request per image, with nothing fetched twice.
    EXPECT_EQ(requests("a") + requests("b") + requests("c"), 3);
    EXPECT_TRUE(loggedEvents("download_wait").isEmpty()) << "prefetches are not waits";
}

TEST_F(SchedulerTest, ANewWishListCancelsWhatItDropsAndTheFirstWishGetsAnExtraSlot)
{
    const Meme x = image("x"), a = image("a"), b = image("b");
    store->prefetch({x});
    ASSERT_TRUE(spinUntil([&] { return requests("x") == 1; }));

    store->prefetch({a, b});
    // The gate of x is still shut, so a starts without any answer for x.
    ASSERT_TRUE(spinUntil([&] { return requests("a") == 1; }));
    settle();
    EXPECT_EQ(requests("b"), 0);

    open("x"); // too late: it was cancelled and is not asked for again
    open("a");
    ASSERT_TRUE(spinUntil([&] { return requests("b") == 1; }));
    open("b");
    ASSERT_TRUE(spinUntil([&] { return cached(b); }));
    // Looked at last, after two more downloads, so that a late answer for x has had time to show
    // up.
    EXPECT_FALSE(cached(x));
    EXPECT_EQ(requests("x"), 1);
}

TEST_F(SchedulerTest, OnDemandPreemptsPrefetchesWhichResumeAfterIt)
{
    // Two places, so that both prefetches are running when the on-demand download arrives.
    store->maxConcurrentPrefetch = 2;
    const Meme a = image("a"), b = image("b"), d = image("d");
    store->prefetch({a, b});
    ASSERT_TRUE(spinUntil([&] { return requests("a") == 1 && requests("b") == 1; }));

    auto wait = ensure(d);
    ASSERT_TRUE(spinUntil([&] { return requests("d") == 1; }));
    // With d still held, these gates would let a and b finish if they were still running. Their
    // absence from the cache therefore shows that they were cancelled.
    open("a");
    open("b");
    settle();
    EXPECT_FALSE(cached(a)) << "cancelled by the on-demand download";
    EXPECT_FALSE(cached(b));
    EXPECT_EQ(requests("a"), 1) << "nothing starts while the on-demand download runs";
    EXPECT_EQ(requests("b"), 1);

    open("d");
    ASSERT_TRUE(spinUntil([&] { return wait->done; }));
    EXPECT_TRUE(wait->value);
    // Cancelled, not failed: both start again at once.
    ASSERT_TRUE(spinUntil([&] { return cached(a) && cached(b); }));
    // One cancelled request plus one restart.
    EXPECT_EQ(requests("a"), 2);
    EXPECT_EQ(requests("b"), 2);
}

TEST_F(SchedulerTest, WithoutPreemptionPrefetchesRunBesideOnDemand)
{
    store->preemptOnDemand = false;
    store->maxConcurrentPrefetch = 2;
    const Meme a = image("a"), b = image("b"), c = image("c"), d = image("d");
    store->prefetch({a, b, c});
    ASSERT_TRUE(spinUntil([&] { return requests("a") == 1 && requests("b") == 1; }));
    auto wait = ensure(d);
    ASSERT_TRUE(spinUntil([&] { return requests("d") == 1; }));
    settle();
    // Prefetches a and b fill both places, so c has to wait.
    EXPECT_EQ(requests("c"), 0);

    open("a");
    // The on-demand download takes no prefetch place: if d counted, b and d would fill the limit
    // of 2 and c could not start here.
    ASSERT_TRUE(spinUntil([&] { return requests("c") == 1; })) << "started beside the on-demand download";
    EXPECT_FALSE(wait->done);
    gates.openAll();
    ASSERT_TRUE(spinUntil([&] { return wait->done && cached(b) && cached(c); }));
    EXPECT_EQ(requests("a") + requests("b") + requests("c") + requests("d"), 4);
}

TEST_F(SchedulerTest, AskingForAPrefetchThatWasJustCalledOffStillGivesTheImage)
{
    const Meme x = image("x");
    store->prefetch({x});
    ASSERT_TRUE(spinUntil([&] { return requests("x") == 1; }));
    store->prefetch({}); // cancelled; its end has not arrived yet
    auto wait = ensure(x);
    // The cancelled request cannot serve the wait, so a second one goes out.
    ASSERT_TRUE(spinUntil([&] { return requests("x") == 2; }));
    open("x");
    ASSERT_TRUE(spinUntil([&] { return wait->done; }));
    EXPECT_EQ(wait->value, QUrl::fromLocalFile(cacheDir() + "/x.jpg"));
    ASSERT_EQ(loggedEvents("download_wait").size(), 1);
    EXPECT_TRUE(loggedEvents("download_wait")[0]["ok"].toBool());
}

TEST_F(SchedulerTest, ClearingCancelsOnDemandDownloadsWithoutARetry)
{
    const Meme d = image("d");
    auto wait = ensure(d);
    ASSERT_TRUE(spinUntil([&] { return requests("d") == 1; }));
    store->clearCache();
    ASSERT_TRUE(spinUntil([&] { return wait->done; }));
    EXPECT_FALSE(wait->value);
    open("d");
    settle();
    EXPECT_EQ(requests("d"), 1);
    ASSERT_EQ(loggedEvents("download_wait").size(), 1);
    EXPECT_FALSE(loggedEvents("download_wait")[0]["ok"].toBool());
}

// An answer that arrived but is still being checked is called off too.
TEST_F(SchedulerTest, ClearingCallsOffAnAnswerBeingCheckedWithoutARetry)
{
    const Meme d = image("d");
    // Blocks the check queue before the request is made, so the answer cannot be checked early.
    // The destructor releases it too, so a failed assertion does not leave the queue blocked.
    HeldChecks checks(store->checkQueue());
    auto wait = ensure(d);
    open("d");
    // The answer itself, not the empty file that first takes its private name.
    ASSERT_TRUE(spinUntil([&] {
        const QStringList held = uncheckedFiles();
        return held.size() == 1 && QFileInfo(cacheDir() + '/' + held[0]).size() > 0;
    }));
    // Must come before the release, or the check could finish and store the image first.
    store->clearCache();
    checks.release();
    ASSERT_TRUE(spinUntil([&] { return wait->done; }));
    EXPECT_FALSE(wait->value);
    settle();
    EXPECT_EQ(requests("d"), 1);
    // The listing includes hidden files, so a leftover unchecked file would fail this as well as a
    // finished image.
    EXPECT_EQ(cacheFiles(cacheDir()), QStringList());
}
}

// With every connection to the server taken, a download someone waits for
// goes before the prefetches, also one that was a prefetch until then.
TEST_F(SchedulerTest, ADemandedDownloadGetsTheNextFreeConnection)
{
    store->preemptOnDemand = false;
    // Above the number of prefetches, so only the lack of a free connection holds them back.
    store->maxConcurrentPrefetch = 3;
    for (int i = 0; i < Http::kConnectionsPerHost; ++i) {
        const QString name = QStringLiteral("h%1").arg(i);
        gates.hold("/thumbs/" + name + "_t.jpg");
        store->thumbnail(memeFor(name, "memes/" + name + ".jpg"), [](std::optional<QImage>) {});
    }
    ASSERT_TRUE(spinUntil([&] { return server.received().size() == Http::kConnectionsPerHost; }));

    // Built without a gate, so these are answered at once and their arrival order shows only the
    // order in which the store sent them.
    const Meme a = memeFor("a", "memes/a.jpg", {}, jpeg.size());
    const Meme b = memeFor("b", "memes/b.jpg", {}, jpeg.size());
    const Meme c = memeFor("c", "memes/c.jpg", {}, jpeg.size());
    store->prefetch({a, b});
    auto joined = ensure(b);
    auto fresh = ensure(c);
    settle(200);
    EXPECT_EQ(server.received().size(), Http::kConnectionsPerHost);

    // Frees a single connection, which the three downloads must use in turn. The demanded b and c
    // go before a, although a was wished for first.
    gates.open("/thumbs/h0_t.jpg");
    ASSERT_TRUE(spinUntil([&] { return joined->done && fresh->done && cached(a); }));
    QStringList after;
    for (const FakeServer::Received &r : server.received().mid(Http::kConnectionsPerHost))
        after.append(r.path);
    EXPECT_EQ(after, (QStringList{"/memes/b.jpg", "/memes/c.jpg", "/memes/a.jpg"}));
}

// A server that sends a byte now and then, never idle, holds none of the
// store's requests past its kind's deadline.
TEST_F(SchedulerTest, EveryKindOfRequestEndsByItsDeadlineOnADrippingServer)
{
    StoreTimeouts timeouts;
    // Far above the 300 ms deadlines, so the idle limit cannot be what ends the requests.
    timeouts.idleMs = 10000;
    timeouts.catalogueMs = timeouts.thumbnailMs = timeouts.fullImageMs = 300;
    makeStore(timeouts);
    server.setHandler([](const FakeServer::Received &) { return FakeServer::Reply(200, QByteArray(100000, 'x')).withDrip(20); });

    // The results start out filled, so the checks below pass only if the callbacks really
    // delivered nothing.
    bool indexDone = false, collectionsDone = false, thumbDone = false;
    auto memes = MemeCatalogue::of({});
    std::optional<QByteArray> collections{""}, stickers{""};
    std::optional<QImage> thumb{QImage()};
    store->loadIndex(false, [&](std::shared_ptr<const MemeCatalogue> m, std::optional<QString>) {
        memes = m;
        indexDone = true;
    });
    store->loadCollections([&](std::optional<QByteArray> c, std::optional<QByteArray> s) {
        collections = c;
        stickers = s;
        collectionsDone = true;
    });
    const Meme meme = memeFor("d", "memes/d.jpg");
    store->thumbnail(meme, [&](std::optional<QImage> image) {
        thumb = image;
        thumbDone = true;
    });
    auto full = ensure(meme);
    ASSERT_TRUE(spinUntil([&] { return indexDone && collectionsDone && thumbDone && full->done; }));
    EXPECT_FALSE(memes);
    EXPECT_FALSE(collections);
    EXPECT_FALSE(stickers);
    EXPECT_FALSE(thumb);
    EXPECT_FALSE(full->value);
    EXPECT_TRUE(systemLog().contains("index load failed: the request took longer than 300 ms")) << systemLog().join('\n').toStdString();
}
