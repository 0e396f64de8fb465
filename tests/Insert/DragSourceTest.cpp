/*
 * Drives DragSource against a fake store and a fake desktop, so no real drag or download takes
 * place. A call to begin leads either straight to a drag, whose data the desktop records by MIME
 * type, or to a pending download that the test completes by hand. The outcome is then read from
 * the session callbacks, the loading states and the logged events. With payload c the file is
 * produced when the receiver asks for the URLs, and the duringDrag hook or the kept data plays
 * that receiver.
 */
#include "Insert/DragSource.h"

#include "Fakes.h"
#include "Platform/Paths.h"
#include "support/Spin.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order, so source goes before the store and the desktop it was
// built on. Keep it declared after both.
class DragSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The payload is a global setting that several tests change, so each one starts again from
        // b. Events left by an earlier test are taken away as well, or the counts below would be
        // off.
        DebugFlags::setDragPayload(DragPayload::b);
        takeEvents();
        full = write("m1.jpg", "JPEG-BYTES");
        store.png["m1"] = "PNG-m1";
        source.targetBundleID = [] { return QStringLiteral("Target"); };
        source.onSessionBegan = [this] { ++began; };
        source.onSessionEnded = [this](bool dropped, std::optional<Meme> meme) { ended.emplace_back(dropped, meme); };
    }

    // The file is closed when the function returns, so its bytes are on disk before the caller
    // uses the URL.
    QUrl write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return QUrl::fromLocalFile(f.fileName());
    }

    // Records the loading states in order: true when a wait for the download begins, false when it
    // ends.
    void begin(const Meme &meme) { source.begin(meme, &cell, DragImage(), [this](bool on) { loading.push_back(on); }); }

    // Gives the first event of that name, or an empty object, in which any field reads as null.
    static QJsonObject find(const std::vector<QJsonObject> &events, const QString &name)
    {
        for (const auto &e : events)
            if (e["event"] == name)
                return e;
        return {};
    }

    QTemporaryDir dir;
    QUrl full;
    FakeStore store;
    FakeDesktop desktop;
    DragSource source{store, desktop};
    QWidget cell;
    int began = 0;
    std::vector<std::pair<bool, std::optional<Meme>>> ended;
    std::vector<bool> loading;
};

}

TEST_F(DragSourceTest, CachedImagesCarryWhatThePayloadSays)
{
    store.cached["m1"] = full;
    store.mine["g_0123456789ab"] = itemOf({{"image/png", "MINE"}});
    store.cached["g_0123456789ab"] = write("mine.png", "MINE");
    // Each entry of a text/uri-list ends in CR LF, even a single one.
    const QByteArray uri = full.toString(QUrl::FullyEncoded).toUtf8() + "\r\n";
    struct Case
    {
        DragPayload payload;
        QString id;
        // Compared as a whole, so a format too many fails the test just as a missing one does.
        std::map<QString, QByteArray> carried;
    };
    const Case cases[] = {
        {DragPayload::a, "m1", {{"text/uri-list", uri}}},
        {DragPayload::b, "m1", {{"text/uri-list", uri}, {"image/png", "PNG-m1"}}},
        // The user's own items carry the library's item, also with payload c.
        {DragPayload::c, "g_0123456789ab",
         {{"image/png", "MINE"}, {"text/uri-list", "file:///mine/g_0123456789ab/full.png\r\n"}}},
    };
    for (const Case &c : cases) {
        DebugFlags::setDragPayload(c.payload);
        desktop.drags.clear();
        begin(testMeme(c.id));
        ASSERT_EQ(desktop.drags.size(), 1u);
        EXPECT_EQ(desktop.drags[0], c.carried) << c.id.toStdString();
    }
    EXPECT_EQ(store.touched, (std::vector<QString>{"m1", "m1", "g_0123456789ab"}));
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 3u);
    const QJsonObject insert = events[0];
    // The time cannot be known beforehand, so it is copied from the event itself; all other fields
    // must match exactly, with none left over.
    EXPECT_EQ(insert, (QJsonObject{{"event", "insert"}, {"t", insert["t"]}, {"method", "drag"}, {"id", "m1"},
                                   {"cached", true}, {"payload", "a"}, {"target", "Target"}, {"dropped", true}}));
    EXPECT_EQ(began, 3);
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_TRUE(ended[0].first);
    EXPECT_EQ(ended[0].second->id, "m1");
    // An image already in the cache needs no wait, so the loading callback is not called at all.
    EXPECT_TRUE(loading.empty());
}

TEST_F(DragSourceTest, WithoutPngBytesTheFileURLGoesAlone)
{
    // This id has a cached file but no entry in store.png, so payload b has no image/png to add.
    store.cached["m2"] = full;
    begin(testMeme("m2"));
    ASSERT_EQ(desktop.drags.size(), 1u);
    EXPECT_EQ(desktop.drags[0].size(), 1u);
    EXPECT_EQ(desktop.drags[0].count("text/uri-list"), 1u);
}

TEST_F(DragSourceTest, WaitsForTheDownloadWhileTheButtonIsHeld)
{
    struct Case
    {
        const char *name;
        bool ok, holding;
        bool drags;
    };
    const Case cases[] = {
        {"arrives, still held", true, true, true},
        {"arrives, released", true, false, false},
        {"fails", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case put the image into the cache; without this the next one would drag at
        // once instead of waiting.
        store.cached.erase("m1");
        desktop.drags.clear();
        loading.clear();
        desktop.buttonHeld = c.holding;
        begin(testMeme("m1"));
        EXPECT_TRUE(desktop.drags.empty());
        EXPECT_EQ(loading, std::vector<bool>{true});
        ASSERT_EQ(store.downloads.size(), 1u);
        // The completion is moved out before the list is cleared, so it can still be called, and
        // the next case again finds exactly one download.
        auto [meme, finish] = std::move(store.downloads.front());
        store.downloads.clear();
        if (c.ok)
            store.cached["m1"] = full;
        finish(c.ok ? std::optional(full) : std::nullopt);

        EXPECT_EQ(loading, (std::vector<bool>{true, false}));
        EXPECT_EQ(desktop.drags.size(), c.drags ? 1u : 0u);
        const auto events = takeEvents();
        EXPECT_EQ(find(events, "drag_miss")["payload"], "b");
        const QJsonObject wait = find(events, "drag_wait");
        EXPECT_EQ(wait["ok"], c.ok);
        EXPECT_EQ(wait["still_holding"], c.holding);
        EXPECT_TRUE(wait["ms"].isDouble());
        // A drag after a wait reports the image as not cached.
        EXPECT_EQ(find(events, "insert")["cached"], c.drags ? QJsonValue(false) : QJsonValue());
    }
}

TEST_F(DragSourceTest, ACancelledDragReportsNoDrop)
{
    store.cached["m1"] = full;
    // IgnoreAction is what a drag returns when nobody took it. The session still ends, and still
    // names its meme.
    desktop.dropAction = Qt::IgnoreAction;
    begin(testMeme("m1"));
    EXPECT_EQ(find(takeEvents(), "insert")["dropped"], false);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].first);
    EXPECT_EQ(ended[0].second->id, "m1");
}

TEST_F(DragSourceTest, AFilePromiseIsWrittenAtTheDropIntoAPrivateFolder)
{
    DebugFlags::setDragPayload(DragPayload::c);
    // Only the last part of this path may reach the file name: "ab c.png" becomes "ab_c.jpg", and
    // the folders before it are ignored.
    const Meme meme = testMeme("m1", "full/../../etc/ab c.png");
    const QByteArray pngFile = "PNG FILE BYTES";
    QString written;
    desktop.duringDrag = [&](QMimeData *data) {
        // Not downloaded yet when the drag starts: the receiver's request waits for it.
        EXPECT_EQ(store.downloads.size(), 0u);
        // Must be queued before urls() is called: that call waits for the download, and the timer
        // fires inside its wait to complete it. This is also why capturing locals by reference
        // works here.
        QTimer::singleShot(0, [&] {
            ASSERT_EQ(store.downloads.size(), 1u);
            store.downloads[0].second(write("m1.png", pngFile));
        });
        const QList<QUrl> urls = data->urls();
        ASSERT_EQ(urls.size(), 1);
        written = urls[0].toLocalFile();
    };
    begin(meme);
    ASSERT_EQ(desktop.drags.size(), 1u);
    // A promise has nothing to wait for before the drag begins, so neither a loading state nor a
    // drag_miss event appears.
    EXPECT_TRUE(loading.empty());
    const auto events = takeEvents();
    EXPECT_TRUE(find(events, "drag_miss").isEmpty());
    EXPECT_EQ(find(events, "insert")["cached"], false);
    EXPECT_EQ(find(events, "insert")["payload"], "c");

    // The PNG goes out byte for byte under a .jpg name, in a folder only we can read.
    const QFileInfo info(written);
    EXPECT_EQ(info.fileName(), "ab_c.jpg");
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), pngFile);
    EXPECT_EQ(QFileInfo(info.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_TRUE(store.touched.empty());
}

TEST_F(DragSourceTest, PromisedFilesAreRemovedWithTheSource)
{
    DebugFlags::setDragPayload(DragPayload::c);
    store.cached["m1"] = full;
    QString written;
    // A source of its own, so that the test can end it early while the store and the desktop live
    // on.
    auto own = std::make_unique<DragSource>(store, desktop);
    // value(0) gives an empty URL when there is none, which the check for an empty path below
    // catches.
    desktop.duringDrag = [&](QMimeData *data) { written = data->urls().value(0).toLocalFile(); };
    own->begin(testMeme("m1"), &cell, DragImage(), {});
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(QFile::exists(written));
    own.reset();
    EXPECT_FALSE(QFile::exists(written));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(written).path()));
}

// The intervals of the timers pending on this thread: Qt's event dispatcher
// holds each single-shot timer, and a timer object's owner holds it.
QList<int> pendingTimers(const QObject *owner)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QList<int> intervals;
    // findChildren also looks into nested children, so a timer held deeper inside the owner is
    // counted too.
    QObjectList holders = dispatcher->children() + owner->findChildren<QObject *>();
    holders.append(const_cast<QObject *>(owner));
    for (QObject *holder : holders)
        for (const QAbstractEventDispatcher::TimerInfo &timer : dispatcher->registeredTimers(holder))
            intervals << timer.interval;
    return intervals;
}

TEST_F(DragSourceTest, APromisedFileIsNotSetToGoWhileTheProgramRuns)
{
    // A receiver may read the file long after the drop (a chat uploading it,
    // a paste later on): nothing may be waiting to remove it.
    DebugFlags::setDragPayload(DragPayload::c);
    store.cached["m1"] = full;
    QString written;
    desktop.duringDrag = [&](QMimeData *data) { written = data->urls().value(0).toLocalFile(); };
    const QList<int> before = pendingTimers(&source);
    begin(testMeme("m1"));
    ASSERT_TRUE(QFile::exists(written));
    // Timers that ran before the drag are struck off one for one. With 100 before and 100, 100
    // after, one 100 remains and is reported.
    QList<int> started = pendingTimers(&source);
    for (int interval : before)
        started.removeOne(interval);
    EXPECT_TRUE(started.isEmpty()) << "timers started: " << started.size() << ", the first of " << started.value(0)
                                   << " ms";
    // Also lets work that was posted during the drag run, since a removal could be waiting there
    // without a timer.
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(written));
}

TEST(DragSourceName, PromisedFileNames)
{
    // The last extension gives way to .jpg, so "a.b.webp" becomes "a.b.jpg". A name with nothing
    // usable left, such as "..png", becomes "meme.jpg", and the letter ü turns into an underscore.
    const std::pair<const char *, const char *> cases[] = {
        {"full/abc.png", "abc.jpg"},   {"full/a.b.webp", "a.b.jpg"}, {"", "meme.jpg"},
        {"full/..png", "meme.jpg"},    {"x/ümlaut.gif", "_mlaut.jpg"}, {"file:///home/u/x.jpeg", "x.jpg"},
    };
    for (const auto &[full, name] : cases)
        EXPECT_EQ(DragSource::promisedFileName(testMeme("m", full)), name) << full;
}

TEST_F(DragSourceTest, APromiseFetchedAfterItsSourceWentTouchesNeitherTheSourceNorTheWait)
{
    DebugFlags::setDragPayload(DragPayload::c);
    auto own = std::make_unique<DragSource>(store, desktop);
    // Keeps the drag's data alive after begin has returned, so that it can be asked for its URLs
    // later.
    desktop.keepData = true;
    own->begin(testMeme("m1"), &cell, DragImage(), {});
    ASSERT_TRUE(desktop.kept);

    // The receiver fetches after the drop; the source goes while the download
    // is still pending, which ends the wait with nothing.
    QTimer::singleShot(0, [&] { own.reset(); });
    EXPECT_TRUE(desktop.kept->urls().isEmpty());
    EXPECT_FALSE(own);

    // The download ends long after: its completion must own what it writes.
    ASSERT_EQ(store.downloads.size(), 1u);
    // The source is gone by now, but the completion it handed to the store is still called.
    store.downloads[0].second(write("m1.png", "PNG"));
    desktop.kept.reset();
}

TEST_F(DragSourceTest, PromisedFilesLeftByAProgramThatIsGoneAreRemovedAtTheNextStart)
{
    const QString root = Paths::caches() + "/promised";
    const QString gone = root + "/2147483647-abcdef"; // no process has this id
    // A folder's name starts with the id of the process that made it. The test's own id stands for
    // a program that is still running.
    const QString alive = root + "/" + QString::number(QCoreApplication::applicationPid()) + "-abcdef";
    for (const QString &folder : {gone, alive}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile f(folder + "/m1.jpg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Building a source is enough to clear the folders of processes that no longer exist.
    DragSource next(store, desktop);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo::exists(alive + "/m1.jpg"));
    // The folder of a running process is left in place, so the test removes it itself.
    QDir(alive).removeRecursively();
}
