/*
 * Follows full-size images from the fake server into the cache folder and out again as files, PNG
 * and TIFF bytes. ensure starts an on-demand wait, which answers from the cache or joins or starts
 * a download, retries once, and then hands over a file address or nothing; prefetch fetches
 * without a waiter and holds back after a failure. An answer is checked on one queue before it
 * becomes a cache file, and PNG copies are made on another, so tests hold or sync those queues
 * where the order matters. The file system, the server's request counts and the download_wait
 * events are the evidence.
 */
#include "StoreTestSupport.h"

#include "Settings/DebugFlags.h"
#include "Platform/Paths.h"
#include "Store/CacheKey.h"
#include "support/ClosedPort.h"

#include <QDir>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

using FullImageTest = StoreTest;

TEST(CacheKeyTest, KeysComeFromTheLastComponentAndUnsafeOnesAreRefused)
{
    struct Case
    {
        QString full, thumb;
        // The full key is the last path component without its final extension, the thumb key the
        // whole component: "a/b.c.gif" gives "b.c". A leading dot starts no extension, and %20 is
        // not decoded. Nullopt means that no file name may be made from the path.
        std::optional<QString> fullKey, thumbKey;
    } cases[] = {
        {"memes/2024/Cat.JPEG", "thumbs/cat_t.jpg", "Cat", "cat_t.jpg"},
        {"cat.png", "cat", "cat", "cat"},
        {"a/b.c.gif", "t/.hidden", "b.c", ".hidden"},
        {"a/.hidden", "t/x y%20z.jpg", ".hidden", "x y%20z.jpg"},
        {"", "", std::nullopt, std::nullopt},
        {"memes/", "thumbs/", std::nullopt, std::nullopt},
        {"memes/.", "thumbs/.", std::nullopt, std::nullopt},
        {"memes/..", "thumbs/..", std::nullopt, std::nullopt},
        {"memes/..png", "..", std::nullopt, std::nullopt}, // the key itself would be "."
        {"memes/...png", QString("a") + QChar(0) + "b", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.full.toStdString());
        Meme meme = memeFor("m", c.full, "x");
        meme.thumb = c.thumb;
        EXPECT_EQ(CacheKey::full(meme), c.fullKey);
        EXPECT_EQ(CacheKey::thumb(meme), c.thumbKey);
    }
}

// JPEG files get ".jpg" whatever the server calls them, while the case of the name is kept. For a
// PNG record the image and its PNG copy are the same file.
TEST_F(FullImageTest, CacheFileNamesFollowTheImageType)
{
    const Meme jpeg = memeFor("c", "memes/2024/Cat.JPEG");
    const Meme png = memeFor("p", "memes/cat.png");
    EXPECT_EQ(store->fullFileURL(jpeg)->toLocalFile(), cacheDir() + "/Cat.jpg");
    EXPECT_EQ(store->pngFileURL(jpeg)->toLocalFile(), cacheDir() + "/Cat.png");
    EXPECT_EQ(store->fullFileURL(png)->toLocalFile(), cacheDir() + "/cat.png");
    EXPECT_EQ(store->pngFileURL(png)->toLocalFile(), cacheDir() + "/cat.png");
    EXPECT_FALSE(store->fullFileURL(memeFor("u", "memes/..")));
    EXPECT_TRUE(QFileInfo(thumbDir()).isDir());
}

TEST_F(FullImageTest, PresenceNeedsANonEmptyFileOfTheRecordSize)
{
    // A record size of 0 or less means unknown, and then whatever is not empty will do. With a
    // known size one byte more or less counts as absent: 999 and 1001 both fail against 1000.
    struct Case
    {
        qint64 fileSize, bytes;
        bool present;
    } cases[] = {{999, 1000, false}, {1000, 1000, true}, {1001, 1000, false},
                 {5, 0, true},       {5, -1, true},      {0, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileSize << " bytes, record " << c.bytes);
        const Meme meme = memeFor("s", "memes/s.jpg", {}, c.bytes);
        writeAll(cacheDir() + "/s.jpg", QByteArray(c.fileSize, 'x'));
        EXPECT_EQ(store->cachedFullURL(meme).has_value(), c.present);
    }
    EXPECT_FALSE(store->cachedFullURL(memeFor("none", "memes/none.jpg")));
}

TEST_F(FullImageTest, LocalRecordsAreTheirOwnFilesOnlyInsideOurFolders)
{
    const QString folder = Paths::appSupport() + "/UserCollections/u0000abcd/full";
    QDir().mkpath(folder);
    const QString file = folder + "/u0000abcd_0001.jpg";
    writeAll(file, imageBytes("jpg"));
    const Meme local = memeFor("u0000abcd_0001", QUrl::fromLocalFile(file).toString(), "x");
    EXPECT_EQ(store->cachedFullURL(local), QUrl::fromLocalFile(file));

    // The file exists and its address has the same form, so the folder alone is the reason for
    // refusing it.
    QTemporaryDir elsewhere;
    writeAll(elsewhere.path() + "/a.jpg", "x");
    EXPECT_FALSE(store->cachedFullURL(memeFor("o", QUrl::fromLocalFile(elsewhere.path() + "/a.jpg").toString())));

    // Gone: no path of this computer is ever sent to the server.
    QFile::remove(file);
    EXPECT_FALSE(store->cachedFullURL(local));
    auto result = ensure(local);
    // Even a wait that cannot succeed answers later, not inside the call; an image already in the
    // cache is the case that answers at once.
    EXPECT_FALSE(result->done);
    ASSERT_TRUE(spinUntil([&] { return result->done; }));
    EXPECT_FALSE(result->value);
    store->prefetch({local});
    settle(100);
    EXPECT_EQ(server.received().size(), 0);
    // The failed wait is logged though no request was made; the prefetch adds no event, as nobody
    // waited for it.
    ASSERT_EQ(loggedEvents("download_wait").size(), 1);
    EXPECT_FALSE(loggedEvents("download_wait")[0]["ok"].toBool());
}

TEST_F(FullImageTest, CachedImageAnswersInsideTheCallAndLogsNothing)
{
    const Meme meme = memeFor("c", "memes/c.jpg", {}, 3);
    // Three bytes that are no image: a cached file is accepted by its size without being decoded
    // again.
    writeAll(cacheDir() + "/c.jpg", "abc");
    auto result = ensure(meme);
    EXPECT_TRUE(result->done);
    EXPECT_EQ(result->value, QUrl::fromLocalFile(cacheDir() + "/c.jpg"));
    EXPECT_TRUE(loggedEvents("download_wait").isEmpty());
    EXPECT_EQ(server.received().size(), 0);
}

TEST_F(FullImageTest, TwoWaitersShareOneDownloadInCallOrder)
{
    const QByteArray jpeg = imageBytes("jpg");
    // The delay keeps the download running while the second wait joins it.
    server.reply("memes/a.jpeg", FakeServer::Reply(200, jpeg).withDelay(100));
    const Meme meme = memeFor("a", "memes/a.jpeg", {}, jpeg.size());
    QList<int> order;
    QList<std::optional<QUrl>> urls;
    for (int i = 1; i <= 2; ++i)
        store->ensureFull(meme, [&, i](std::optional<QUrl> url) {
            order.append(i);
            urls.append(url);
        });
    ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QList<int>{1, 2}));
    EXPECT_EQ(urls[0], QUrl::fromLocalFile(cacheDir() + "/a.jpg"));
    EXPECT_EQ(urls[1], urls[0]);
    EXPECT_EQ(readAll(cacheDir() + "/a.jpg"), jpeg);
    // One request serves both waits, yet each logs an event of its own.
    EXPECT_EQ(server.count("memes/a.jpeg"), 1);
    const auto waits = loggedEvents("download_wait");
    ASSERT_EQ(waits.size(), 2);
    for (const QJsonObject &wait : waits) {
        EXPECT_EQ(wait["id"].toString(), "a");
        EXPECT_TRUE(wait["ok"].toBool());
        EXPECT_TRUE(wait["ms"].isDouble());
    }
}

TEST_F(FullImageTest, AFailedOnDemandDownloadIsRetriedOnceThenBacksOff)
{
    const QByteArray jpeg = imageBytes("jpg");
    const Meme meme = memeFor("f", "memes/f.jpg", {}, jpeg.size());

    // The first 404 answers the first request and the second its one retry. The 200 is there for
    // the prefetch after the back-off.
    server.replyOnce("memes/f.jpg", {404, "no"});
    server.replyOnce("memes/f.jpg", {404, "no"});
    server.reply("memes/f.jpg", {200, jpeg});
    auto result = ensure(meme);
    ASSERT_TRUE(spinUntil([&] { return result->done; }));
    EXPECT_FALSE(result->value);
    EXPECT_EQ(server.count("memes/f.jpg"), 2);
    // The two attempts belong to one wait and so give one event.
    ASSERT_EQ(loggedEvents("download_wait").size(), 1);
    EXPECT_FALSE(loggedEvents("download_wait")[0]["ok"].toBool());

    // Moves the store's clock to just short of 30 s. The reply would now succeed, so an unchanged
    // count shows that nothing was asked.
    store->clockOffsetMs = 29'900;
    store->prefetch({meme});
    settle();
    EXPECT_EQ(server.count("memes/f.jpg"), 2) << "no prefetch within 30 s of the failure";

    // Measured in milliseconds: 30.4 s is past the back-off, not "30 s".
    store->clockOffsetMs = 30'400;
    store->prefetch({meme});
    ASSERT_TRUE(spinUntil([&] { return store->cachedFullURL(meme).has_value(); }));
    EXPECT_EQ(server.count("memes/f.jpg"), 3);
}

TEST_F(FullImageTest, ARetryThatSucceedsClearsTheFailure)
{
    const QByteArray jpeg = imageBytes("jpg");
    const Meme meme = memeFor("r", "memes/r.jpg", {}, jpeg.size());
    server.replyOnce("memes/r.jpg", {500, ""});
    server.reply("memes/r.jpg", {200, jpeg});
    auto result = ensure(meme);
    ASSERT_TRUE(spinUntil([&] { return result->done; }));
    EXPECT_EQ(result->value, QUrl::fromLocalFile(cacheDir() + "/r.jpg"));
    EXPECT_EQ(server.count("memes/r.jpg"), 2);

    // Not marked failed: a later prefetch of another copy is not held back.
    QFile::remove(cacheDir() + "/r.jpg");
    store->prefetch({meme});
    ASSERT_TRUE(spinUntil([&] { return server.count("memes/r.jpg") == 3; }));
}

TEST_F(FullImageTest, BadAnswersEndInNothingWithoutHalfWrittenFilesOrEndlessRefetching)
{
    makeStore(1000);
    const QByteArray jpeg = imageBytes("jpg", Qt::green, {40, 30});
    struct Case
    {
        const char *name;
        FakeServer::Reply reply;
    } cases[] = {
        {"truncated", FakeServer::Reply(200, jpeg).withClose(50)},
        {"stalled", FakeServer::Reply(200, jpeg).withStall(50)},
        {"megabytes more than the catalogue says", {200, jpeg + QByteArray(2 * 1024 * 1024, 'x')}},
        {"an empty body", {200, ""}},
        {"a server error", {500, jpeg}},
        // Answered with 200 and a length that matches what was sent.
        {"a login page", {200, "<html><form>Log in</form></html>", {{"Content-Type", "text/html"}}}},
        {"half the image", {200, jpeg.left(jpeg.size() / 2)}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("memes/bad%1.jpg").arg(n++);
        // A path of its own for each row keeps the request count and the replies apart.
        server.reply(path, c.reply);
        const Meme meme = memeFor("bad", path, {}, jpeg.size());
        auto result = ensure(meme);
        ASSERT_TRUE(spinUntil([&] { return result->done; }));
        EXPECT_FALSE(result->value);
        // The request and its one retry; an answer that is no image is treated like a failed
        // transfer.
        EXPECT_EQ(server.count(path), 2);
        // Nothing is left under the image's name or another one that cacheFiles lists.
        EXPECT_EQ(cacheFiles(cacheDir()), QStringList());

        store->prefetch({meme});
        settle(200);
        EXPECT_EQ(server.count(path), 2) << "the failure holds prefetching back";
    }
}

// Half an image answered as if whole is not kept or handed over, also when
// the record's size leaves room for another file; the next wait after the
// server recovered gets the real image.
TEST_F(FullImageTest, OnlyAWholeImageIsKept)
{
    const QByteArray jpeg = imageBytes("jpg", Qt::red, {40, 30});
    // Without a size in the record, the content is the sole thing that can give the cut image
    // away.
    for (const bool sized : {false, true}) {
        SCOPED_TRACE(sized);
        const QString path = QStringLiteral("memes/half%1.jpg").arg(sized);
        const Meme meme = memeFor("half", path, {}, sized ? jpeg.size() : 0);
        // Lacks just the last byte, the end of the JPEG's closing marker. This and the half image
        // use up the first wait and its retry, so the real image is left for the second wait.
        server.replyOnce(path, {200, jpeg.chopped(1)});
        server.replyOnce(path, {200, jpeg.left(jpeg.size() / 2)});
        server.reply(path, {200, jpeg});
        auto result = ensure(meme);
        ASSERT_TRUE(spinUntil([&] { return result->done; }));
        EXPECT_FALSE(result->value);
        EXPECT_FALSE(store->cachedFullURL(meme));
        EXPECT_FALSE(QFileInfo::exists(store->fullFileURL(meme)->toLocalFile()));

        // The back-off applies to prefetching; a user's wait asks the server again at once.
        auto recovered = ensure(meme);
        ASSERT_TRUE(spinUntil([&] { return recovered->done; }));
        ASSERT_TRUE(recovered->value);
        EXPECT_EQ(readAll(recovered->value->toLocalFile()), jpeg);
    }
    EXPECT_TRUE(systemLog().join('\n').contains("not a whole image"));
}

// An answer is checked away from the network thread, under a private name
// that no lookup takes for the image. The store's end before the check's
// result reached it leaves the image in place or nothing, never that file.
TEST_F(FullImageTest, AnAnswerBeingCheckedIsNoImageYetAndTheStoresEndFinishesTheCheck)
{
    const QByteArray jpeg = imageBytes("jpg", Qt::red, {40, 30});
    struct Case
    {
        QString name;
        QByteArray body;
        bool kept;
    } cases[] = {
        {"whole", jpeg, true},
        {"login", "<html><form>Log in</form></html>", false},
        {"half", jpeg.left(jpeg.size() / 2), false},
        // The private name keeps the start of the image's: never half a letter.
        {"a" + QString(69, QChar(0xE9)), jpeg, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The store is destroyed at the end of each row, so each needs a new one.
        makeStore();
        server.reply("memes/" + c.name + ".jpg", {200, c.body});
        // The record's size is that of the body sent, so a refusal can come from the content
        // alone.
        const Meme meme = memeFor(c.name, "memes/" + c.name + ".jpg", {}, c.body.size());
        // Keeps the check from running, which freezes the moment between the end of the download
        // and its result.
        HeldChecks checks(store->checkQueue());
        auto result = ensure(meme);
        ASSERT_TRUE(spinUntil([&] { return uncheckedFiles().size() == 1; }));
        EXPECT_FALSE(store->cachedFullURL(meme));
        EXPECT_FALSE(QFileInfo::exists(store->fullFileURL(meme)->toLocalFile()));

        // Let go before the store is destroyed, since the store's end has to finish this check.
        checks.release();
        store.reset();
        // The folder still holds the images of earlier rows, so the list is narrowed to this name.
        EXPECT_EQ(cacheFiles(cacheDir()).filter(c.name), c.kept ? QStringList{c.name + ".jpg"} : QStringList());
        settle(100);
        // Once the store is gone the waiting callback is dropped, not called late, even after the
        // event loop has run on.
        EXPECT_FALSE(result->done);
    }
}

// The server re-encoded the image: its file is still the image the user
// waits for, but a prefetch would only fetch the same file again and again.
TEST_F(FullImageTest, AFileOfAnotherSizeIsHandedOverAndNotPrefetchedAgain)
{
    const QByteArray jpeg = imageBytes("jpg", Qt::blue, {40, 30});
    // Seven bytes less than the server sends, so the file cannot match its record.
    const Meme meme = memeFor("o", "memes/o.jpg", {}, jpeg.size() - 7);
    server.reply("memes/o.jpg", {200, jpeg});
    auto result = ensure(meme);
    ASSERT_TRUE(spinUntil([&] { return result->done; }));
    ASSERT_EQ(result->value, QUrl::fromLocalFile(cacheDir() + "/o.jpg"));
    EXPECT_EQ(readAll(cacheDir() + "/o.jpg"), jpeg);
    // The size rule gives way for a file the server itself delivered whole; otherwise this lookup
    // would miss and each wait would download again.
    EXPECT_EQ(store->cachedFullURL(meme), result->value);
    const auto png = store->pngData(meme);
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png).size(), QSize(40, 30));
    EXPECT_EQ(server.count("memes/o.jpg"), 1);

    // Gone from the cache: a prefetch leaves it alone, a wait fetches it.
    store->convertQueue().sync([] {});
    QDir(cacheDir()).removeRecursively();
    QDir().mkpath(cacheDir());
    // Well past the 30 s of a failure, so it is the known difference in size that stops the
    // prefetch, not the back-off.
    store->clockOffsetMs = 60'000;
    store->prefetch({meme});
    settle();
    EXPECT_EQ(server.count("memes/o.jpg"), 1);
    auto again = ensure(meme);
    ASSERT_TRUE(spinUntil([&] { return again->done; }));
    EXPECT_TRUE(again->value);
    EXPECT_EQ(server.count("memes/o.jpg"), 2);
}

// A wait that joins a retry stuck on a failing server gets a request of its
// own when that retry fails, instead of its failure.
TEST_F(FullImageTest, AWaitJoiningAStuckRetryGetsItsOwnRetry)
{
    makeStore(1000);
    const QByteArray jpeg = imageBytes("jpg");
    const Meme meme = memeFor("s", "memes/s.jpg", {}, jpeg.size());
    // Three answers in order: a failure for the first request, a stall for its retry, and the
    // image for whoever asks next.
    server.replyOnce("memes/s.jpg", {500, ""});
    server.replyOnce("memes/s.jpg", FakeServer::Reply(200, jpeg).withStall(20));
    server.reply("memes/s.jpg", {200, jpeg});
    auto first = ensure(meme);
    // The second wait must start while the retry is under way; earlier, it would share the first
    // request and have no claim to another.
    ASSERT_TRUE(spinUntil([&] { return server.count("memes/s.jpg") == 2; }));
    auto second = ensure(meme);
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    EXPECT_FALSE(first->value) << "the first wait had its one retry";
    EXPECT_EQ(second->value, QUrl::fromLocalFile(cacheDir() + "/s.jpg"));
    EXPECT_EQ(server.count("memes/s.jpg"), 3);
    const auto waits = loggedEvents("download_wait");
    ASSERT_EQ(waits.size(), 2);
    // The first wait ends with the failed retry, before the second has its answer, so the events
    // come in this order.
    EXPECT_FALSE(waits[0]["ok"].toBool());
    EXPECT_TRUE(waits[1]["ok"].toBool());
}

TEST_F(FullImageTest, AFileThatCannotBeMovedIntoTheCacheEndsAsAFailure)
{
    const QByteArray jpeg = imageBytes("jpg");
    server.reply("memes/m.jpg", {200, jpeg});
    ASSERT_TRUE(QDir(cacheDir()).removeRecursively());
    // A plain file in the folder's place makes the move fail although the image itself is good.
    writeAll(cacheDir(), "a file where the folder was");
    auto result = ensure(memeFor("m", "memes/m.jpg", {}, jpeg.size()));
    ASSERT_TRUE(spinUntil([&] { return result->done; }));
    EXPECT_FALSE(result->value);
    // A failed move uses up the one retry just as a failed download does.
    EXPECT_EQ(server.count("memes/m.jpg"), 2);
}

TEST_F(FullImageTest, ACacheOnAnotherFileSystemGetsWholeFiles)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/quodlin-store-XXXXXX"));
    // A rename does not work across file systems, so the device numbers must differ for this test
    // to mean anything.
    struct stat here {}, there {};
    if (!shm.isValid() || ::stat(QFile::encodeName(Paths::caches()).constData(), &here) != 0
        || ::stat(QFile::encodeName(shm.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    store = std::make_unique<TestStore>(shm.path() + "/full");
    // Without these settings a PNG copy would join x.jpg in the folder and spoil the exact listing
    // below.
    DebugFlags::setPastePayload(PastePayload::jpegOnly); // the download alone, no PNG copy
    DebugFlags::setDragPayload(DragPayload::a);
    const QByteArray jpeg = imageBytes("jpg");
    server.reply("memes/x.jpg", {200, jpeg});
    auto result = ensure(memeFor("x", "memes/x.jpg", {}, jpeg.size()));
    ASSERT_TRUE(spinUntil([&] { return result->done; }));
    ASSERT_EQ(result->value, QUrl::fromLocalFile(shm.path() + "/full/x.jpg"));
    EXPECT_EQ(readAll(shm.path() + "/full/x.jpg"), jpeg);
    EXPECT_EQ(cacheFiles(shm.path() + "/full"), QStringList{"x.jpg"});
    // The store is a member of the fixture and would outlive the temporary folder, a local of this
    // test, so it is ended first.
    store.reset();
}

TEST_F(FullImageTest, RefusedConnectionsEndInNothing)
{
    const QUrl gone(closedPortUrl());
    Environment::setForTesting(QHash<QString, QString>{{QStringLiteral("MEME_SERVER"), gone.toString()}});
    makeStore();
    const Meme meme = memeFor("r", "memes/r.jpg", "thumbs/r_t.jpg", 10);
    auto full = ensure(meme);
    // The outer optional tells that the callback ran, the inner one whether it brought an image.
    std::optional<std::optional<QImage>> thumb;
    store->thumbnail(meme, [&](std::optional<QImage> image) { thumb = image; });
    ASSERT_TRUE(spinUntil([&] { return full->done && thumb.has_value(); }));
    EXPECT_FALSE(full->value);
    EXPECT_FALSE(*thumb);
    EXPECT_EQ(cacheFiles(cacheDir()), QStringList());
    EXPECT_EQ(cacheFiles(thumbDir()), QStringList());
    // A failed image download leaves no line here, while the index load on the same closed port
    // logs one.
    EXPECT_TRUE(systemLog().isEmpty());
}

TEST_F(FullImageTest, UnsafeKeysNeverStartADownload)
{
    for (const char *full : {"memes/..", "memes/", "memes/..png"}) {
        auto result = ensure(memeFor("u", full));
        ASSERT_TRUE(spinUntil([&] { return result->done; }));
        EXPECT_FALSE(result->value);
    }
    // Gives a mistaken request time to arrive; directly after the refusal the count could be 0 by
    // luck.
    settle(100);
    EXPECT_EQ(server.received().size(), 0);
}

TEST_F(FullImageTest, PngCopyFollowsThePayloadSettings)
{
    const QByteArray jpeg = imageBytes("jpg");
    const QByteArray png = imageBytes("png");
    // Answers by the path's ending, so the .gif records below receive JPEG bytes.
    server.setHandler([&](const FakeServer::Received &r) {
        return FakeServer::Reply{200, r.path.endsWith(".png", Qt::CaseInsensitive) ? png : jpeg};
    });
    struct Case
    {
        PastePayload paste;
        DragPayload drag;
        bool copy;
    } cases[] = {
        {PastePayload::pngOnly, DragPayload::a, true},  {PastePayload::pngTiff, DragPayload::c, true},
        {PastePayload::fileURLPng, DragPayload::b, true}, {PastePayload::jpegOnly, DragPayload::b, true},
        {PastePayload::jpegOnly, DragPayload::a, false}, {PastePayload::jpegOnly, DragPayload::c, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        DebugFlags::setPastePayload(c.paste);
        DebugFlags::setDragPayload(c.drag);
        const QString name = QStringLiteral("j%1").arg(n++);
        auto result = ensure(memeFor(name, "memes/" + name + ".gif", {}, jpeg.size()));
        ASSERT_TRUE(spinUntil([&] { return result->done; }));
        ASSERT_TRUE(result->value);
        // Returns once the copy queued before it is done. The wait for the image does not include
        // the copy, so looking at once could miss it.
        store->convertQueue().sync([] {});
        EXPECT_EQ(QFile::exists(cacheDir() + "/" + name + ".png"), c.copy);
        if (c.copy) {
            EXPECT_FALSE(QImage::fromData(readAll(cacheDir() + "/" + name + ".png"), "png").isNull());
        }
    }

    DebugFlags::setPastePayload(PastePayload::pngOnly);
    // A PNG image needs no copy even if the settings ask for one: the download becomes p.png
    // unchanged, and its ending is lower-cased.
    auto result = ensure(memeFor("p", "memes/p.PNG", {}, png.size()));
    ASSERT_TRUE(spinUntil([&] { return result->done; }));
    store->convertQueue().sync([] {});
    const QStringList files = cacheFiles(cacheDir()).filter(QRegularExpression("^p\\."));
    EXPECT_EQ(files, QStringList{"p.png"});
    EXPECT_EQ(readAll(cacheDir() + "/p.png"), png);
}

// The program's end waits for the PNG copy being made, never for the backlog
// behind it: those copies are made again when they are needed.
TEST_F(FullImageTest, TheStoresEndLeavesQueuedPngCopiesUndone)
{
    DebugFlags::setPastePayload(PastePayload::pngOnly);
    struct Latch
    {
        // Guards both flags, which are set on one thread and awaited on another.
        std::mutex m;
        std::condition_variable cv;
        bool started = false, dropped = false;
    };
    // Shared, because the queued job and the sentinel's deleter both use it and neither may find
    // it gone.
    auto latch = std::make_shared<Latch>();
    // Holds the queue until the backlog is dropped: the sentinel queued last
    // tells, as the drop destroys it unrun. The timeout only ends a failing run.
    store->convertQueue().async([latch] {
        std::unique_lock lock(latch->m);
        latch->started = true;
        latch->cv.notify_all();
        latch->cv.wait_for(lock, std::chrono::seconds(20), [&] { return latch->dropped; });
    });
    {
        // The holding job must be running, not just queued, before the images are fetched. Their
        // copies then line up behind it as the backlog.
        std::unique_lock lock(latch->m);
        latch->cv.wait(lock, [&] { return latch->started; });
    }
    const QByteArray jpeg = imageBytes("jpg");
    for (const QString name : {"q1", "q2"}) {
        server.reply("memes/" + name + ".jpg", {200, jpeg});
        auto result = ensure(memeFor(name, "memes/" + name + ".jpg", {}, jpeg.size()));
        ASSERT_TRUE(spinUntil([&] { return result->done; }));
        ASSERT_TRUE(result->value);
    }
    // A shared_ptr made with a deleter runs it when the last owner goes, even though it holds a
    // null pointer. Nothing is freed; the call itself is the message.
    auto sentinel = std::shared_ptr<void>(nullptr, [latch](void *) {
        std::lock_guard lock(latch->m);
        latch->dropped = true;
        latch->cv.notify_all();
    });
    // Moved in, so the queued job is the last owner. A copy left in this function would keep the
    // deleter from running during the reset.
    store->convertQueue().async([sentinel = std::move(sentinel)] {});
    // The backlog has to be dropped before the running job is waited for: that job ends early only
    // when the sentinel's destruction wakes it.
    store.reset();
    EXPECT_TRUE(latch->dropped);
    EXPECT_FALSE(QFile::exists(cacheDir() + "/q1.png"));
    EXPECT_FALSE(QFile::exists(cacheDir() + "/q2.png"));
    // The downloads themselves were finished and stay; just the copies are missing.
    EXPECT_TRUE(QFile::exists(cacheDir() + "/q1.jpg"));
}

// A pipe in the PNG copy's place would hold the GUI thread for good.
TEST_F(FullImageTest, APngCopyThatIsNoRegularFileIsConvertedAgain)
{
    writeAll(cacheDir() + "/c.jpg", imageBytes("jpg", Qt::red, {9, 4}));
    const QString copy = cacheDir() + "/c.png";
    // Opening a pipe for reading blocks until someone writes to it, so the file's type has to be
    // checked before it is opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(copy).constData(), 0600), 0);
    const auto converted = store->pngData(memeFor("c", "memes/c.jpg"));
    ASSERT_TRUE(converted);
    EXPECT_EQ(QImage::fromData(*converted, "png").size(), QSize(9, 4));
    // The pipe has been replaced by a regular file holding the same bytes that were returned.
    EXPECT_EQ(readAll(copy), *converted);
}

TEST_F(FullImageTest, PngAndTiffBytesForTheClipboard)
{
    const Meme jpegMeme = memeFor("c", "memes/c.jpg");
    const Meme pngMeme = memeFor("p", "memes/p.png");
    // With no image in the cache there is nothing to give, and asking does not start a download:
    // the request count at the end is still 0.
    EXPECT_FALSE(store->pngData(jpegMeme));
    EXPECT_FALSE(store->tiffData(jpegMeme));
    EXPECT_FALSE(store->pngData(pngMeme));

    writeAll(cacheDir() + "/c.jpg", imageBytes("jpg", Qt::red, {9, 4}));
    writeAll(cacheDir() + "/c.png", ""); // an empty copy is ignored
    const auto converted = store->pngData(jpegMeme);
    ASSERT_TRUE(converted);
    EXPECT_EQ(QImage::fromData(*converted, "png").size(), QSize(9, 4));
    EXPECT_EQ(readAll(cacheDir() + "/c.png"), *converted);

    // Differs from the image in size and colour, so getting exactly these bytes back proves that
    // the copy was read.
    const QByteArray other = imageBytes("png", Qt::blue, {2, 2});
    writeAll(cacheDir() + "/c.png", other);
    EXPECT_EQ(store->pngData(jpegMeme), other) << "a kept copy is read, not converted again";

    const auto tiff = store->tiffData(jpegMeme);
    ASSERT_TRUE(tiff);
    // 9 by 4 is the size of the JPEG: the TIFF is made from the image itself, not from the 2 by 2
    // copy beside it.
    EXPECT_EQ(QImage::fromData(*tiff, "tiff").size(), QSize(9, 4));

    const QByteArray png = imageBytes("png", Qt::green, {3, 3});
    writeAll(cacheDir() + "/p.png", png);
    EXPECT_EQ(store->pngData(pngMeme), png);

    // These overloads take a path and need neither a record nor the cache folder. A missing file
    // and one that is no image both give nothing.
    EXPECT_TRUE(MemeStore::pngData(cacheDir() + "/c.jpg"));
    EXPECT_TRUE(MemeStore::tiffData(cacheDir() + "/c.jpg"));
    writeAll(tmp.path() + "/not-an-image", "text");
    EXPECT_FALSE(MemeStore::pngData(tmp.path() + "/not-an-image"));
    EXPECT_FALSE(MemeStore::tiffData(tmp.path() + "/missing"));
    EXPECT_EQ(server.received().size(), 0);
}

TEST_F(FullImageTest, ClearingEmptiesBothFoldersAndTheMemory)
{
    const QByteArray png = imageBytes("png");
    server.reply("t/k.png", {200, png});
    server.reply("memes/k.png", {200, png});
    const Meme meme = memeFor("k", "memes/k.png", "t/k.png", png.size());
    auto full = ensure(meme);
    bool thumbDone = false;
    store->thumbnail(meme, [&](std::optional<QImage>) { thumbDone = true; });
    ASSERT_TRUE(spinUntil([&] { return full->done && thumbDone; }));

    store->clearCache();
    // The folders themselves must survive, as later downloads are moved into them.
    EXPECT_TRUE(QFileInfo(cacheDir()).isDir());
    EXPECT_TRUE(QFileInfo(thumbDir()).isDir());
    EXPECT_EQ(cacheFiles(cacheDir()), QStringList());
    EXPECT_EQ(cacheFiles(thumbDir()), QStringList());

    thumbDone = false;
    store->thumbnail(meme, [&](std::optional<QImage>) { thumbDone = true; });
    // A thumbnail still in memory would have answered inside the call. The second request counted
    // below shows that the file on disk is gone too.
    EXPECT_FALSE(thumbDone) << "the memory cache was emptied";
    ASSERT_TRUE(spinUntil([&] { return thumbDone; }));
    EXPECT_EQ(server.count("t/k.png"), 2);
}

TEST_F(FullImageTest, TouchRefreshesBothFiles)
{
    const Meme meme = memeFor("t", "memes/t.jpg");
    // Two days back, with a limit one day later: a touched file passes clearly, whatever the
    // precision of the file system's times.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    // The record names the JPEG, but its PNG copy has to be refreshed with it.
    for (const char *name : {"/t.jpg", "/t.png"}) {
        QFile file(cacheDir() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    store->touch(meme);
    for (const char *name : {"/t.jpg", "/t.png"})
        EXPECT_GT(QFileInfo(cacheDir() + name).lastModified(), old.addDays(1));
    store->touch(memeFor("missing", "memes/missing.jpg")); // nothing to touch, no error
}

}
