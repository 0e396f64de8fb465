/*
 * Drives the store's thumbnail loading from the request to the callback, against a fake server and
 * a thumbnail folder on disk. Memes go in through ask, whose shared record tells how often the
 * callback ran and what it brought. The tests wait for that count to change, then compare the
 * image, the files in the folder and the requests the server saw. Memory, disk and server can all
 * supply an image, so request counts and the moment of the callback tell them apart. Replies and
 * store settings have to be in place before ask is called.
 */
#include "StoreTestSupport.h"

#include "Platform/Paths.h"
#include "Store/LocalFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

using ThumbnailTest = StoreTest;

// What one callback has delivered so far. The count starts at 0 and is kept apart from the image,
// because a failed load also calls back, with an empty optional.
struct Asked
{
    int calls = 0;
    std::optional<QImage> image;
};

// The callback holds its own reference to the record, so a late answer still has somewhere to
// write after the test has let go of it. The order list is a plain pointer and must outlive the
// callback; tag is what gets appended to it.
std::shared_ptr<Asked> ask(MemeStore &store, const Meme &meme, QList<int> *order = nullptr, int tag = 0)
{
    auto asked = std::make_shared<Asked>();
    store.thumbnail(meme, [asked, order, tag](std::optional<QImage> image) {
        ++asked->calls;
        asked->image = image;
        if (order)
            order->append(tag);
    });
    return asked;
}

TEST_F(ThumbnailTest, ConcurrentAsksShareOneLoadThenTheMemoryAnswersAtOnce)
{
    const QByteArray jpeg = imageBytes("jpg", Qt::blue, {10, 7});
    server.reply("thumbs/cat_t.jpg", {200, jpeg});
    const Meme meme = memeFor("cat", "memes/Cat.JPEG", "thumbs/cat_t.jpg");
    // Another record with the same thumbnail file name shares the load.
    const Meme twin = memeFor("twin", "memes/twin.png", "elsewhere/cat_t.jpg");

    QList<int> order;
    auto first = ask(*store, meme, &order, 1);
    auto second = ask(*store, twin, &order, 2);
    auto third = ask(*store, meme, &order, 3);
    // None of the three may be answered inside the call, since nothing has been loaded yet.
    EXPECT_EQ(first->calls, 0);
    // Waiting for the last ask is enough: the order check below then proves that the two earlier
    // ones were answered before it.
    ASSERT_TRUE(spinUntil([&] { return third->calls == 1; }));
    EXPECT_EQ(order, (QList<int>{1, 2, 3}));
    for (const auto &asked : {first, second, third}) {
        ASSERT_TRUE(asked->image);
        EXPECT_EQ(asked->image->size(), QSize(10, 7));
    }
    EXPECT_EQ(server.count("thumbs/cat_t.jpg"), 1);
    // The twin's own path is never requested, as its file name cat_t.jpg matches the load already
    // under way.
    EXPECT_EQ(server.count("elsewhere/cat_t.jpg"), 0);
    EXPECT_EQ(readAll(thumbDir() + "/cat_t.jpg"), jpeg);

    auto again = ask(*store, meme);
    EXPECT_EQ(again->calls, 1) << "a memory hit answers inside the call";
    EXPECT_TRUE(again->image);
}

TEST_F(ThumbnailTest, DiskCopyIsUsedAndTouchedWithoutARequest)
{
    const QString file = thumbDir() + "/dog_t.png";
    writeAll(file, imageBytes("png"));
    QFile handle(file);
    ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
    // Three days back is far outside the 60 seconds allowed at the end, so the final check passes
    // only if the store renewed the time itself. The file has to be open for setFileTime to work.
    ASSERT_TRUE(handle.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
    handle.close();

    auto asked = ask(*store, memeFor("dog", "memes/dog.jpg", "thumbs/dog_t.png"));
    ASSERT_TRUE(spinUntil([&] { return asked->calls == 1; }));
    EXPECT_TRUE(asked->image);
    // With no request made, the image can only have come from the file written above.
    EXPECT_EQ(server.received().size(), 0);
    EXPECT_GT(QFileInfo(file).lastModified(), QDateTime::currentDateTimeUtc().addSecs(-60));
}

TEST_F(ThumbnailTest, FailedLoadsDeliverNothingLeaveNoFileAndAreTriedAgain)
{
    makeStore(1000);
    struct Case
    {
        const char *name;
        FakeServer::Reply reply;
    } cases[] = {
        {"404", {404, imageBytes("png")}},
        {"500", {500, ""}},
        {"not an image", {200, "<html>oops</html>"}},
        {"empty body", {200, ""}},
        {"truncated", FakeServer::Reply(200, imageBytes("png", Qt::green, {64, 64})).withClose(20)},
        {"stalled until the time-out", FakeServer::Reply(200, imageBytes("png")).withStall(4)},
        {"a decodable image past the thumbnail bound", {200, imageBytes("png") + QByteArray(9 << 20, 'x')}},
        // Answered with 200 and a length that matches what was sent.
        {"a login page", {200, "<html><form>Log in</form></html>", {{"Content-Type", "text/html"}}}},
        {"half a JPEG", {200, imageBytes("jpg", Qt::green, {64, 64}).chopped(60)}},
        {"half a PNG", {200, imageBytes("png", Qt::green, {64, 64}).chopped(20)}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new path for each case, bad0.png, bad1.png and so on, keeps the request counts
        // separate and stops one case from meeting the state of another.
        const QString path = QStringLiteral("thumbs/bad%1.png").arg(n++);
        server.reply(path, c.reply);
        const Meme meme = memeFor("bad", "memes/bad.jpg", path);
        auto a = ask(*store, meme);
        // Asked before the first load can end, so both wait on the same request and must both hear
        // of its failure.
        auto b = ask(*store, meme);
        ASSERT_TRUE(spinUntil([&] { return b->calls == 1; }));
        EXPECT_EQ(a->calls, 1);
        EXPECT_FALSE(a->image);
        EXPECT_FALSE(b->image);
        // Hidden files are listed too, so a partial download left under a dot name would also fail
        // the test.
        EXPECT_EQ(QDir(thumbDir()).entryList(QDir::Files | QDir::Hidden), QStringList());

        auto retry = ask(*store, meme);
        ASSERT_TRUE(spinUntil([&] { return retry->calls == 1; }));
        // One request served a and b together, the second belongs to the retry. A count of 1 would
        // mean that the failure had been remembered.
        EXPECT_EQ(server.count(path), 2);
    }
}

TEST_F(ThumbnailTest, UndecodableOrHalfDiskCopyIsFetchedAgainAndReplaced)
{
    const QByteArray jpeg = imageBytes("jpg", Qt::yellow, {64, 64});
    // The second copy is a real JPEG without its last 60 bytes: it has a valid header, so
    // recognising the format is not enough to accept it.
    for (const QByteArray &kept : {QByteArray("garbage"), jpeg.chopped(60)}) {
        const QString file = thumbDir() + "/owl_t.jpg";
        writeAll(file, kept);
        server.reply("t/owl_t.jpg", {200, jpeg});
        auto asked = ask(*store, memeFor("owl", "memes/owl.jpg", "t/owl_t.jpg"));
        ASSERT_TRUE(spinUntil([&] { return asked->calls == 1; }));
        EXPECT_TRUE(asked->image);
        EXPECT_EQ(readAll(file), jpeg);
        // Both rounds use the same file name. Without this the image from the first round would be
        // answered from memory and the shortened copy would not be tested.
        store->clearCache();
    }
}

// A pipe in the copy's place would hold the decoding thread for good.
TEST_F(ThumbnailTest, ADiskCopyThatIsNoRegularFileIsNeverOpenedButReplaced)
{
    const QString file = thumbDir() + "/pipe_t.jpg";
    // Opening a pipe for reading blocks until something opens it for writing, and nothing here
    // does.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    const QByteArray jpeg = imageBytes("jpg", Qt::yellow, {64, 64});
    server.reply("t/pipe_t.jpg", {200, jpeg});
    auto asked = ask(*store, memeFor("pipe", "memes/pipe.jpg", "t/pipe_t.jpg"));
    ASSERT_TRUE(spinUntil([&] { return asked->calls == 1; }));
    EXPECT_TRUE(asked->image);
    // Reading the JPEG back from the same path shows that a regular file has taken the pipe's
    // place.
    EXPECT_EQ(readAll(file), jpeg);
}

// Kept in memory at the size the grid draws, not larger.
TEST_F(ThumbnailTest, DecodedNoLargerThanTheGridDrawsThem)
{
    server.reply("t/big_t.png", {200, imageBytes("png", Qt::blue, {200, 100})});
    server.reply("t/small_t.png", {200, imageBytes("png", Qt::blue, {40, 20})});
    // Has to be set before the asks. 200 x 100 is scaled by a quarter to 50 x 25, keeping its
    // proportions; 40 x 20 already fits and is not enlarged.
    store->thumbnailSide = 50;
    auto big = ask(*store, memeFor("big", "memes/big.jpg", "t/big_t.png"));
    auto small = ask(*store, memeFor("small", "memes/small.jpg", "t/small_t.png"));
    ASSERT_TRUE(spinUntil([&] { return big->calls == 1 && small->calls == 1; }));
    ASSERT_TRUE(big->image && small->image);
    EXPECT_EQ(big->image->size(), QSize(50, 25));
    EXPECT_EQ(small->image->size(), QSize(40, 20));
}

TEST_F(ThumbnailTest, UnsafeKeysAndLocalPathsNeverReachDiskOrServer)
{
    // The first five leave an empty name, "." or ".." after the last slash, none of which can name
    // a cache file. The last is a local file outside the folders the store may read.
    const QStringList thumbs = {"", "thumbs/", "thumbs/.", "thumbs/..", "..", "file:///etc/hostname"};
    for (const QString &thumb : thumbs) {
        SCOPED_TRACE(thumb.toStdString());
        Meme meme = memeFor("x", "memes/x.jpg");
        // Set on the meme directly, so that the empty string reaches the store as it is.
        meme.thumb = thumb;
        auto asked = ask(*store, meme);
        // A refusal also arrives after the call has returned, so callers need not expect a
        // callback in the middle of asking.
        EXPECT_EQ(asked->calls, 0);
        ASSERT_TRUE(spinUntil([&] { return asked->calls == 1; }));
        EXPECT_FALSE(asked->image);
    }
    // Leaves time for a request sent after the answer to arrive before the server's list is
    // checked.
    settle(100);
    EXPECT_EQ(server.received().size(), 0);
}

TEST_F(ThumbnailTest, LocalThumbnailsAreReadOnlyInsideOurOwnFolders)
{
    // Two library items whose thumbnails share a file name.
    const QString mine = Paths::appSupport() + "/Mine";
    for (const char *item : {"g_000000000001", "g_000000000002"}) {
        QDir().mkpath(mine + "/" + item);
        // Index 13 is the last digit of the item name, so the first item gets a 3 x 3 image and
        // the second 5 x 5. The sizes later tell whose file was delivered.
        writeAll(mine + "/" + item + "/thumb.png",
                 imageBytes("png", Qt::red, item[13] == '1' ? QSize(3, 3) : QSize(5, 5)));
    }
    const auto local = [&](const QString &item) {
        return memeFor(item, QUrl::fromLocalFile(mine + "/" + item + "/full.png").toString(),
                       QUrl::fromLocalFile(mine + "/" + item + "/thumb.png").toString());
    };
    auto one = ask(*store, local("g_000000000001"));
    // Asked while the first is still pending: if local files shared a load by file name, as remote
    // ones do, both would get the same image.
    auto two = ask(*store, local("g_000000000002"));
    ASSERT_TRUE(spinUntil([&] { return one->calls == 1 && two->calls == 1; }));
    ASSERT_TRUE(one->image && two->image);
    EXPECT_EQ(one->image->size(), QSize(3, 3));
    EXPECT_EQ(two->image->size(), QSize(5, 5));

    // Outside our folders, and through a link out of them.
    QTemporaryDir elsewhere;
    writeAll(elsewhere.path() + "/thumb.png", imageBytes("png"));
    // Making a link fails when the name is taken, so one that is already there has to go first.
    QFile::remove(mine + "/link.png");
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/thumb.png", mine + "/link.png"));
    // The second path lies inside our folder but leads out of it, so comparing the path as written
    // would let it through.
    for (const QString &path : {elsewhere.path() + "/thumb.png", mine + "/link.png"}) {
        SCOPED_TRACE(path.toStdString());
        const QString url = QUrl::fromLocalFile(path).toString();
        auto outside = ask(*store, memeFor("g_x", url, url));
        ASSERT_TRUE(spinUntil([&] { return outside->calls == 1; }));
        EXPECT_FALSE(outside->image);
    }

    // A folder a library registers for itself is ours too.
    LocalFiles::allowFolder(elsewhere.path());
    const QString url = QUrl::fromLocalFile(elsewhere.path() + "/thumb.png").toString();
    // The same file was refused a moment ago, so this also shows that a refusal is not kept once
    // the folder is allowed.
    auto allowed = ask(*store, memeFor("g_y", url, url));
    ASSERT_TRUE(spinUntil([&] { return allowed->calls == 1; }));
    EXPECT_TRUE(allowed->image);
    EXPECT_EQ(server.received().size(), 0);
}

}
