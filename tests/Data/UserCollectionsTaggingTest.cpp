#include "Data/UserCollections.h"

#include "Data/CollectionStore.h"
#include "Data/CollectionTagger.h"
#include "Data/DeviceID.h"
#include "Data/FolderImporter.h"
#include "Data/TagClient.h"
#include "Settings/DebugFlags.h"
#include "Platform/Environment.h"
#include "support/ClosedPort.h"
#include "support/FakeServer.h"
#include "support/FullDisk.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using TagError = TagClient::TagError;
using Kind = TagClient::TagError::Kind;

// An answer the client accepts as tags. The AnswersTable row that holds ocr_text alone shows the
// contrast: it is read as a server error with status 200.
const QByteArray kTags = R"({"ocr_text":"hi","description":"d","character":"c","emotions":["joy"],"actions":[],)"
                         R"("use_cases":[],"keywords":["k"],"language":"en","nsfw":false,"hateful":false,"extra":1})";

// The collections' folder with its tagger and importer, wired as the program wires them.
struct Collections
{
    explicit Collections(const QString &root) : store(root) {}
    CollectionStore store;
    CollectionTagger tagger{store};
    FolderImporter importer{store, tagger};
};

class Tagging : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The retry delay is fixed at first use: zero for every test here.
        Environment::setForTesting(QHash<QString, QString>{{"MEME_API", server.url().toString()},
                                                            {"MEME_TAG_RETRY_DELAY", "0"}});
        ASSERT_EQ(TagClient::retryDelay(), 0);
    }
    void TearDown() override { Environment::setForTesting(std::nullopt); }

    TagClient::TagResult request() { return TagClient::requestTagsRetrying("img", "Café & Co", "a b.png"); }
    static std::optional<TagError> error(const TagClient::TagResult &r)
    {
        if (const auto *e = std::get_if<TagError>(&r))
            return *e;
        return std::nullopt;
    }

    // A collection of n untagged PNG items, made by a real import whose own
    // tagging finds no server.
    QString importPngs(Collections &collections, int n, const QString &name = "Imported")
    {
        FolderImporter::Plan plan;
        for (int i = 0; i < n; ++i) {
            QImage img(40, 40, QImage::Format_ARGB32);
            img.fill(QColor(i, 0, 0, 128));
            const QString path = files.filePath(QStringLiteral("%1.png").arg(i));
            img.save(path);
            plan.files << path;
        }
        Environment::setForTesting(QHash<QString, QString>{{"MEME_API", closedPortUrl()}, {"MEME_TAG_RETRY_DELAY", "0"}});
        collections.importer.importCollection(plan, name, {});
        Environment::setForTesting(QHash<QString, QString>{{"MEME_API", server.url().toString()}, {"MEME_TAG_RETRY_DELAY", "0"}});
        return collections.store.list().first().id;
    }

    FakeServer server;
    // Holds the source images and the files that must stay out of reach; it is kept apart from
    // root, which is the store's own folder.
    QTemporaryDir files;
    QTemporaryDir root;
};

}

TEST_F(Tagging, RequestShapeAndHeaders)
{
    server.reply("/v1/import/tag", {200, kTags});
    const auto result = request();
    ASSERT_TRUE(std::holds_alternative<CollectionTags>(result));
    EXPECT_EQ(std::get<CollectionTags>(result).ocr_text, "hi");
    const auto req = server.received("/v1/import/tag").first();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.body, "img");
    EXPECT_EQ(req.header("X-Device"), DeviceID::value().toUtf8());
    EXPECT_EQ(req.header("x-install-id"), DebugFlags::installID().toUtf8());
    EXPECT_FALSE(req.hasHeader("x-app-key"));
    // The loopback server decodes percent-escapes in header values; the
    // encoding itself is checked in PercentEncoding.
    EXPECT_EQ(QString::fromUtf8(req.header("X-Collection")), "Café & Co");
    EXPECT_EQ(req.header("X-File"), "a b.png");
    EXPECT_EQ(req.header("Content-Type"), "application/octet-stream");
}

TEST_F(Tagging, AnswersTable)
{
    // The last field is how many requests one call may make. A 429 without the device_cap code is
    // tried five times in all, while device_cap and the other failures end after one. An answer
    // with status 200 but no usable tags is a server error that keeps the 200.
    struct Case { FakeServer::Reply reply; std::optional<TagError> expected; int requests; };
    const Case cases[] = {
        {{429, R"({"code":"device_cap"})"}, TagError{Kind::limit, 0, {}}, 1},
        {{429}, TagError{Kind::rateLimited, 0, {}}, 5},
        {{429, "not json"}, TagError{Kind::rateLimited, 0, {}}, 5},
        {{429, R"({"code":"other"})"}, TagError{Kind::rateLimited, 0, {}}, 5},
        {{200, R"({"ocr_text":"hi"})"}, TagError{Kind::server, 200, {}}, 1},
        {{200}, TagError{Kind::server, 200, {}}, 1},
        {{500}, TagError{Kind::server, 500, {}}, 1},
        // A redirect is not followed: the headers would go to another host.
        {{302, {}, {{"Location", "http://127.0.0.1:1/"}}}, TagError{Kind::server, 302, {}}, 1},
    };
    // The server's count runs on across the rows, so each row is measured against the count before
    // it: after the first two rows it stands at 6, and 6 - 1 gives the 5 expected of the second.
    int before = 0;
    for (const Case &c : cases) {
        server.reply("/v1/import/tag", c.reply);
        EXPECT_EQ(error(request()), c.expected) << c.reply.status << " " << c.reply.body.constData();
        EXPECT_EQ(server.count("/v1/import/tag") - before, c.requests) << c.reply.body.constData();
        before = server.count("/v1/import/tag");
    }
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ((TagError{Kind::limit, 0, {}}.message()), "the tagging limit for this device is reached");
    EXPECT_EQ((TagError{Kind::rateLimited, 0, {}}.message()), "the tagging server asked us to slow down");
    EXPECT_EQ((TagError{Kind::server, 200, {}}.message()), "the tagging server answered HTTP 200");
}

TEST_F(Tagging, RateLimitedTwiceThenTags)
{
    // One-time answers are used up before the standing one, so the call sees 429, 429, 200 and
    // makes three requests.
    server.replyOnce("/v1/import/tag", {429});
    server.replyOnce("/v1/import/tag", {429});
    server.reply("/v1/import/tag", {200, kTags});
    EXPECT_FALSE(error(request()));
    EXPECT_EQ(server.count("/v1/import/tag"), 3);
}

TEST_F(Tagging, UnreachableServer)
{
    // Replaces the fixture's address with a port nobody listens on, so there is no HTTP status to
    // report and the error is of kind other.
    Environment::setForTesting(QHash<QString, QString>{{"MEME_API", closedPortUrl()}, {"MEME_TAG_RETRY_DELAY", "0"}});
    const auto e = error(request());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, Kind::other);
    // Only the frame of the message is pinned; the detail in the brackets is left open.
    EXPECT_TRUE(e->message().startsWith("could not reach the server (")) << e->message().toStdString();
    EXPECT_TRUE(e->message().endsWith(")"));
}

TEST_F(Tagging, RetryDelayReadings)
{
    struct Case { std::optional<QString> text; double expected; };
    const Case cases[] = {{std::nullopt, 10}, {"2.5", 2.5}, {"0", 0}, {"soon", 10}, {"inf", 10}, {"nan", 10},
                          {"-1", 10}, {"1e9", 1e9}, {"", 10}, {" 0.25 ", 0.25}, {"-0", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(TagClient::parseRetryDelay(c.text), c.expected) << c.text.value_or("(absent)").toStdString();
}

TEST_F(Tagging, PercentEncoding)
{
    EXPECT_EQ(TagClient::percentEncode("Cats2024"), "Cats2024");
    EXPECT_EQ(TagClient::percentEncode("Café & Co"), "Café%20%26%20Co");
    EXPECT_EQ(TagClient::percentEncode("кот/日本"), "кот%2F日本");
    EXPECT_EQ(TagClient::percentEncode("a\r\nb"), "a%0D%0Ab");
    EXPECT_EQ(TagClient::percentEncode("😀"), "%F0%9F%98%80");
}

TEST_F(Tagging, RunTagsEveryImageAtMostFourAtOnceAndUploadsPngAsJpeg)
{
    Collections collections(root.path());
    const QString id = importPngs(collections, 9);
    // The first answers wait until four uploads are in flight at once (the
    // limit only guards against a hang), then a moment more, in which a
    // fifth would arrive were the run not held to four.
    std::mutex mutex;
    std::condition_variable arrivedMore;
    int arrived = 0, inFlight = 0, peak = 0;
    server.setHandler([&](const FakeServer::Received &) {
        std::unique_lock lock(mutex);
        ++arrived;
        peak = std::max(peak, ++inFlight);
        arrivedMore.notify_all();
        arrivedMore.wait_for(lock, std::chrono::seconds(20), [&] { return arrived >= 4; });
        if (arrived == 4)
            arrivedMore.wait_for(lock, std::chrono::milliseconds(100), [&] { return arrived > 4; });
        --inFlight;
        return FakeServer::Reply(200, kTags);
    });
    QStringList progress;
    std::mutex progressMutex;
    const auto run = collections.tagger.tagPending(id, [&](const QString &t) { std::lock_guard l(progressMutex); progress << t; });
    EXPECT_EQ(run.first, 9);
    EXPECT_FALSE(run.second);
    EXPECT_EQ(peak, 4);
    EXPECT_EQ(progress.size(), 9);
    EXPECT_EQ(progress.last(), QString("Tagging Imported: 9/9\u2026"));
    EXPECT_EQ(collections.store.list().first().untagged, 0);
    const auto uploads = server.received("/v1/import/tag");
    ASSERT_EQ(uploads.size(), 9);
    QBuffer b;
    b.setData(uploads[0].body);
    b.open(QIODevice::ReadOnly);
    EXPECT_EQ(QImageReader(&b).format(), "jpeg");
    EXPECT_EQ(uploads[0].header("X-Collection"), "Imported");

    // Nothing left to tag: nothing is sent or written.
    EXPECT_EQ(collections.tagger.tagPending(id, {}), (CollectionTagger::Run{0, std::nullopt}));
    EXPECT_EQ(collections.tagger.retryAll({}), (CollectionTagger::Run{0, std::nullopt}));
    EXPECT_EQ(server.count("/v1/import/tag"), 9);
}

TEST_F(Tagging, ProgressShowsTheNameAsTyped)
{
    Collections collections(root.path());
    const QString id = importPngs(collections, 1, "100%1 %2");
    server.reply("/v1/import/tag", {200, kTags});
    QStringList progress;
    collections.tagger.tagPending(id, [&](const QString &t) { progress << t; });
    EXPECT_EQ(progress, QStringList{QString("Tagging 100%1 %2: 1/1…")});
}

TEST_F(Tagging, ThreeFailuresInARowOrTheLimitStopTheRun)
{
    Collections collections(root.path());
    const QString id = importPngs(collections, 12);
    server.reply("/v1/import/tag", {500});
    const auto run = collections.tagger.tagPending(id, {});
    EXPECT_EQ(run.first, 0);
    EXPECT_EQ(run.second, "the tagging server answered HTTP 500");
    // Three failures stop launching; at most three more were already in flight.
    EXPECT_GE(server.count("/v1/import/tag"), 3);
    EXPECT_LE(server.count("/v1/import/tag"), 6);

    server.reply("/v1/import/tag", {429, R"({"code":"device_cap"})"});
    const int before = server.count("/v1/import/tag");
    const auto limited = collections.tagger.retryAll({});
    EXPECT_EQ(limited.second, "the tagging limit for this device is reached");
    EXPECT_LE(server.count("/v1/import/tag") - before, 4);
    EXPECT_EQ(collections.store.list().first().untagged, 12);
}

TEST_F(Tagging, ASuccessResetsTheFailureCount)
{
    Collections collections(root.path());
    const QString id = importPngs(collections, 10);
    // The k-th request to arrive is answered only once the run has counted
    // the k-1 before it, so results land in arrival order: fail, fail, ok,
    // and so on, never three failures in a row. Were the count not reset by
    // a success, the fourth result would stop the run after seven uploads.
    std::mutex mutex;
    std::condition_variable counted;
    int arrived = 0, recorded = 0;
    server.setHandler([&](const FakeServer::Received &) {
        std::unique_lock lock(mutex);
        const int k = ++arrived;
        // The limit only guards against a hang.
        counted.wait_for(lock, std::chrono::seconds(20), [&] { return recorded == k - 1; });
        return k % 3 == 0 ? FakeServer::Reply(200, kTags) : FakeServer::Reply(500);
    });
    const auto run = collections.tagger.tagPending(id, [&](const QString &) {
        std::lock_guard lock(mutex);
        ++recorded;
        counted.notify_all();
    });
    EXPECT_EQ(server.count("/v1/import/tag"), 10);
    EXPECT_EQ(run.first, 3);
}

TEST_F(Tagging, TheRecordIsSavedEveryTwentyFiveUploadsAndAtTheEnd)
{
    Collections collections(root.path());
    const QString id = importPngs(collections, 60);
    // As in ASuccessResetsTheFailureCount, answers land in arrival order. The
    // k-th request reads the record on disk once k-1 results are counted; the
    // save after the (k-1)-th may still be running, so what stands on disk
    // after n results is read at request n + 2.
    std::mutex mutex;
    std::condition_variable counted;
    int arrived = 0, recorded = 0;
    QMap<int, int> taggedOnDisk;
    server.setHandler([&](const FakeServer::Received &) {
        std::unique_lock lock(mutex);
        const int k = ++arrived;
        counted.wait_for(lock, std::chrono::seconds(20), [&] { return recorded == k - 1; });
        if (k == 2 || k == 27 || k == 52)
            taggedOnDisk[k - 2] = collections.store.list().first().count - collections.store.list().first().untagged;
        return FakeServer::Reply(200, kTags);
    });
    const auto run = collections.tagger.tagPending(id, [&](const QString &) {
        std::lock_guard lock(mutex);
        ++recorded;
        counted.notify_all();
    });
    EXPECT_EQ(run.first, 60);
    EXPECT_EQ(taggedOnDisk, (QMap<int, int>{{0, 0}, {25, 25}, {50, 50}}));
    EXPECT_EQ(collections.store.list().first().untagged, 0);
}

TEST_F(Tagging, ARunReportsOnlyTheTagsItSaved)
{
    Collections collections(root.path());
    const QString id = importPngs(collections, 3);
    server.reply("/v1/import/tag", {200, kTags});
    CollectionTagger::Run run;
    {
        const FullDisk full;
        run = collections.tagger.tagPending(id, {});
    }
    EXPECT_EQ(server.received("/v1/import/tag").size(), 3);
    EXPECT_EQ(run, (CollectionTagger::Run{0, QStringLiteral("the tags could not be saved")}));
    EXPECT_EQ(collections.store.list().first().untagged, 3); // the record as it was; the next retry tags them
    EXPECT_EQ(collections.tagger.retryAll({}), (CollectionTagger::Run{3, std::nullopt}));
}

TEST_F(Tagging, RenameDuringARunSurvivesItsSaves)
{
    Collections collections(root.path());
    const QString id = importPngs(collections, 3);
    server.setHandler([&](const FakeServer::Received &) {
        collections.store.rename(id, "Renamed meanwhile");
        return FakeServer::Reply(200, kTags);
    });
    collections.tagger.tagPending(id, {});
    EXPECT_EQ(collections.store.list().first().name, "Renamed meanwhile");
    EXPECT_EQ(collections.store.list().first().untagged, 0);
}

TEST_F(Tagging, AHostileRecordCannotUploadFilesFromOutside)
{
    Collections collections(root.path());
    QDir().mkpath(root.filePath("u00000001/full"));
    QFile secret(files.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    // A link planted inside the store pointing at another file.
    ASSERT_TRUE(QFile::link(secret.fileName(), root.filePath("u00000001/full/a.jpg")));
    QFile rec(root.filePath("u00000001/collection.json"));
    ASSERT_TRUE(rec.open(QIODevice::WriteOnly));
    rec.write(R"({"id":"u00000001","name":"n","created":"2025-03-01T09:30:00Z","items":[)"
              R"({"id":"u00000001_0001","file":"a.jpg","thumb":"a.jpg","orig":"a.jpg","width":1,"height":1}]})");
    rec.close();
    server.reply("/v1/import/tag", {200, kTags});
    const auto run = collections.tagger.tagPending("u00000001", {});
    EXPECT_EQ(run.second, "file missing");
    EXPECT_TRUE(server.received().isEmpty());
    EXPECT_EQ(collections.tagger.tagPending("../u00000001", {}), (CollectionTagger::Run{0, std::nullopt}));

    // The same with the image folder itself a link to another folder.
    QDir().mkpath(files.filePath("elsewhere"));
    ASSERT_TRUE(QFile::copy(secret.fileName(), files.filePath("elsewhere/a.jpg")));
    ASSERT_TRUE(QDir(root.filePath("u00000001/full")).removeRecursively());
    ASSERT_TRUE(QFile::link(files.filePath("elsewhere"), root.filePath("u00000001/full")));
    EXPECT_EQ(collections.tagger.tagPending("u00000001", {}).second, "file missing");
    EXPECT_TRUE(server.received().isEmpty());
}

TEST_F(Tagging, DeletionOutcomes)
{
    using Outcome = UserCollections::DeleteOutcome;
    // The rows separate three endings: 202 means the deletion is accepted but not finished, which
    // is no failure, while other statuses than 200 and 202, such as 404, fail with a message.
    struct Case { FakeServer::Reply reply; Outcome expected; };
    const Case cases[] = {
        {{200, R"({"deleted":true})"}, {Outcome::Kind::deleted, {}}},
        {{200, R"({"deleted":false})"}, {Outcome::Kind::failed, "some of it is still on the server, try again"}},
        {{202}, {Outcome::Kind::pending, {}}},
        {{404}, {Outcome::Kind::failed, "the server answered HTTP 404"}},
        // Only an explicit false is a failure: no body, another body or
        // another value all read as deleted.
        {{200}, {Outcome::Kind::deleted, {}}},
        {{200, "<html>ok</html>"}, {Outcome::Kind::deleted, {}}},
        {{200, R"({"deleted":"false"})"}, {Outcome::Kind::deleted, {}}},
        {{200, R"([false])"}, {Outcome::Kind::deleted, {}}},
    };
    for (const Case &c : cases) {
        server.reply("/v1/import/data", c.reply);
        EXPECT_EQ(UserCollections::deleteCloudData(), c.expected) << c.reply.body.constData();
    }
    const auto req = server.received("/v1/import/data").first();
    EXPECT_EQ(req.method, "DELETE");
    EXPECT_EQ(req.header("X-Device"), DeviceID::value().toUtf8());
    // The request has no body, so it must not announce a type for one.
    EXPECT_FALSE(req.hasHeader("Content-Type"));

    // The retry delay can be left out here, since SetUp has already fixed it for the process.
    Environment::setForTesting(QHash<QString, QString>{{"MEME_API", closedPortUrl()}});
    const Outcome unreachable = UserCollections::deleteCloudData();
    EXPECT_EQ(unreachable.kind, Outcome::Kind::failed);
    EXPECT_TRUE(unreachable.message.startsWith("could not reach the server ("));
}
