/*
 * Checks how the store shrinks a cache folder to a byte cap: the oldest files go first, recent
 * ones are spared, and a pass that had to act logs one cache_trimmed event. The fixture makes
 * files of a chosen size and age, runs a pass, waits for the convert queue and returns the logged
 * event. The later tests go through the cache size setting and through finished downloads instead.
 * Nothing may be checked before the queue has been drained, because the trimming runs there.
 */
#include "StoreTestSupport.h"

#include "Settings/DebugFlags.h"

#include <QDateTime>
#include <QDir>

#include <ctime>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

class TrimTest : public StoreTest
{
protected:
    QString folder() const { return tmp.path() + "/trimmed"; }

    // Age is counted in seconds before now. The time is set after the resize, since changing the
    // length would renew it. The resize writes no data, which keeps the 300 MB files cheap on file
    // systems with sparse files.
    void makeFile(const QString &name, qint64 size, int ageSeconds)
    {
        QDir().mkpath(folder());
        QFile file(folder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
    }

    QStringList left() const { return QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name); }

    // The empty job waits behind the trimming on the queue, so the log is complete when sync
    // returns. An empty result means that nothing was logged. At most one event may be in the log,
    // so a test can run one logging pass through here.
    std::optional<QJsonObject> trim(std::int64_t cap)
    {
        store->trimDir(folder(), cap);
        store->convertQueue().sync([] {});
        const auto found = loggedEvents("cache_trimmed");
        EXPECT_LE(found.size(), 1);
        if (found.isEmpty())
            return std::nullopt;
        return found.last();
    }
};

TEST_F(TrimTest, OldestGoFirstUntilTheFolderFits)
{
    // Made out of age order on purpose. The four total 800: removing the oldest leaves 600, still
    // above 500, and removing the next leaves 400, where the pass stops.
    makeFile("c-third", 200, 800);
    makeFile(".a-oldest", 200, 1000);
    makeFile("d-recent", 200, 10);
    makeFile("b-second", 200, 900);
    const auto event = trim(500);
    EXPECT_EQ(left(), (QStringList{"c-third", "d-recent"}));
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["dir"].toString(), "trimmed");
    EXPECT_EQ((*event)["bytes_after"].toInteger(), 400);
    EXPECT_EQ((*event)["cap"].toInteger(), 500);
}

TEST_F(TrimTest, RecentFilesAreSparedEvenAboveTheCap)
{
    // 600,000,100 bytes in all. Removing the old file leaves 600,000,000, still over the cap, yet
    // the files aged 5 and 60 seconds stay.
    makeFile("new1", 300'000'000, 5);
    makeFile("old", 100, 5000);
    makeFile("new2", 300'000'000, 60);
    const auto event = trim(500'000'000);
    EXPECT_EQ(left(), (QStringList{"new1", "new2"}));
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["bytes_after"].toInteger(), 600'000'000);
    EXPECT_EQ((*event)["cap"].toInteger(), 500'000'000);
}

TEST_F(TrimTest, AFolderWithinItsCapIsLeftAloneSilently)
{
    makeFile("a", 100, 5000);
    makeFile("b", 100, 5000);
    // The two files add up to exactly 200, so a total equal to the cap counts as fitting.
    EXPECT_FALSE(trim(200));
    EXPECT_EQ(left().size(), 2);
    // A folder that does not exist must pass quietly even with a cap of 0.
    store->trimDir(tmp.path() + "/missing", 0);
    store->convertQueue().sync([] {});
    EXPECT_TRUE(loggedEvents("cache_trimmed").isEmpty());
}

TEST_F(TrimTest, AFailedRemovalStillCountsAsGone)
{
    QDir().mkpath(folder() + "/sub");
    writeAll(folder() + "/sub/inner", "x"); // a folder with content cannot be removed as a file
    // The directory's own size has to count for something, or the total would be 100, already
    // within the cap, and no removal would be tried.
    ASSERT_GT(QFileInfo(folder() + "/sub").size(), 0);
    const timespec old[2] = {{std::time(nullptr) - 2 * 86400, 0}, {std::time(nullptr) - 2 * 86400, 0}};
    // Done after the inner file is written, because adding an entry renews the directory's time.
    // Two days old makes it the first candidate; its size is deducted although it stays, which
    // leaves 100 and spares the file.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder() + "/sub").constData(), old, 0), 0);
    makeFile("file", 100, 600);
    const auto event = trim(100);
    EXPECT_EQ(left(), (QStringList{"file", "sub"}));
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["bytes_after"].toInteger(), 100);
}

// The setting in megabytes times a million must not wrap around to a cap
// below zero, which would empty the cache.
TEST_F(TrimTest, TheLargestCacheSizeSettingKeepsEverything)
{
    QFile old(cacheDir() + "/old.jpg");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("x") == 1);
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2), QFileDevice::FileModificationTime));
    old.close();
    // The first value times a million is 9,223,372,036,854,000,000, just below the 64-bit limit;
    // the second goes far past it.
    for (const qint64 megabytes : {qint64(9'223'372'036'854), std::numeric_limits<qint64>::max()}) {
        DebugFlags::setCacheMB(megabytes);
        store->trimFullCache();
        store->convertQueue().sync([] {});
        EXPECT_TRUE(QFile::exists(cacheDir() + "/old.jpg")) << megabytes;
    }
    EXPECT_TRUE(loggedEvents("cache_trimmed").isEmpty());
}

TEST_F(TrimTest, EveryTwentyFifthFinishedDownloadTrimsTheFullCache)
{
    // With a cap of 0 any pass over a folder with content is over its limit and logs, so the
    // events count the passes.
    DebugFlags::setCacheMB(0);
    DebugFlags::setPastePayload(PastePayload::jpegOnly); // no PNG copies beside the downloads
    DebugFlags::setDragPayload(DragPayload::a);
    const QByteArray jpeg = imageBytes("jpg");
    server.setHandler([&](const FakeServer::Received &) { return FakeServer::Reply{200, jpeg}; });
    server.replyOnce("memes/m0.jpg", {404, ""}); // replaced by its retry: counted once
    QList<std::shared_ptr<Result<std::optional<QUrl>>>> waits;
    // Asks for memes from up to but not including to, waits until all asked for so far are done,
    // then drains the queue so that a trim they started has logged.
    const auto runBatch = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            waits.append(ensure(memeFor(QString::number(i), QStringLiteral("memes/m%1.jpg").arg(i), {}, jpeg.size())));
        ASSERT_TRUE(spinUntil([&] {
            return std::all_of(waits.begin(), waits.end(), [](const auto &w) { return w->done; });
        }));
        store->convertQueue().sync([] {});
    };
    runBatch(0, 24);
    EXPECT_TRUE(loggedEvents("cache_trimmed").isEmpty());
    // The single download that brings the count from 24 to 25.
    runBatch(24, 25);
    const auto trims = loggedEvents("cache_trimmed");
    ASSERT_EQ(trims.size(), 1);
    EXPECT_EQ(trims[0]["dir"].toString(), "full");
    EXPECT_EQ(trims[0]["cap"].toInteger(), 0);
    EXPECT_EQ(trims[0]["bytes_after"].toInteger(), 25 * jpeg.size()) << "all files are recent";
    // The failed first try and its retry make two requests, but one finished download; counted
    // twice, m0 would have set off the trim in the first batch.
    EXPECT_EQ(server.count("memes/m0.jpg"), 2);
}

}
