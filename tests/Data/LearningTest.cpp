/*
 * Runs the event queue of Learning against a fake server and a temporary folder. A recorded pick
 * becomes a JSON line in the pending file, a flush sends a batch that stays on disk as the
 * inflight file, and a 200 answer removes that file. Uploads finish asynchronously, so the tests
 * call drainForTesting or poll with spinUntil before they look at the files or at the requests.
 * The cases cover the line format, the sharing switch, unreadable lines, a failed or slow upload,
 * and links in place of the queue files.
 */
#include "Data/Learning.h"

#include "Settings/DebugFlags.h"
#include "Platform/Environment.h"
#include "support/Files.h"
#include "support/Spin.h"
#include "support/FakeServer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A body that isn't a JSON array gives an empty array here, so a malformed request shows up as a
// wrong size or content.
QJsonArray batch(const FakeServer::Received &r)
{
    return QJsonDocument::fromJson(r.body).array();
}

// Learning is built together with the fixture, before SetUp sets the environment, so the server's
// address has to be looked up later than in its constructor.
class LearningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Environment::setForTesting(QHash<QString, QString>{{"MEME_API", server.url().toString()},
                                                            {"MEME_APP_KEY", "app-key"}});
        // Set for each test, because one test switches sharing off and TearDown resets only the
        // environment.
        DebugFlags::setShareUsage(true);
    }
    void TearDown() override { Environment::setForTesting(std::nullopt); }

    // The shown ids are m0, m1 and so on up to shown - 1. The picked id need not be among them:
    // tests pass "old" or "new" just to recognise the event later.
    void pick(const QString &id, int shown = 3)
    {
        QStringList ids;
        for (int i = 0; i < shown; ++i)
            ids << QStringLiteral("m%1").arg(i);
        learning.recordPick("cat", ids, id, 1, "paste");
    }

    // The order of these members matters. learning is initialised from dir.path(), and as the last
    // member it is destroyed first, while the folder and the server still exist.
    FakeServer server;
    QTemporaryDir dir;
    Learning learning{dir.path()};
};

}

TEST_F(LearningTest, RecordsOneSortedLinePerPick)
{
    pick("m1", 30);
    pick("m2", 3);
    learning.drainForTesting();
    const QList<QByteArray> lines = readAll(learning.pendingPath()).split('\n');
    // Two lines that each end in a line break split into three parts, the last one empty. A
    // missing final line break would give two.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty());
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    // The list of shown results is cut to its first 12 entries: 30 become 12, while the 3 of the
    // second pick stay 3.
    EXPECT_EQ(first.value("results_shown").toArray().size(), 12);
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value("results_shown").toArray().size(), 3);
    // Compares raw bytes, not parsed JSON, to pin the compact form and the alphabetical order of
    // the keys.
    EXPECT_TRUE(lines[0].startsWith(R"({"method":"paste","picked_id":"m1","position":1,"query":"cat","results_shown":["m0")"));
    EXPECT_TRUE(QRegularExpression(R"("timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"\}$)").match(lines[0]).hasMatch());
}

TEST_F(LearningTest, SharingOffTouchesNothing)
{
    // Both files are filled by hand, so the test notices a flush that sends, renames or deletes
    // either of them.
    writeAll(learning.pendingPath(), "{\"a\":1}\n");
    writeAll(learning.inflightPath(), "{\"b\":1}\n");
    DebugFlags::setShareUsage(false);
    learning.flush();
    learning.drainForTesting();
    EXPECT_EQ(readAll(learning.pendingPath()), "{\"a\":1}\n");
    EXPECT_EQ(readAll(learning.inflightPath()), "{\"b\":1}\n");
    EXPECT_TRUE(server.received().isEmpty());
}

TEST_F(LearningTest, ConfirmedBatchIsRemovedAndBadLinesDropped)
{
    server.reply("/v1/events", {200});
    // Five lines: an object, a cut-off object, an empty line, an array and a bare string. Just the
    // object and the array are expected in the request.
    writeAll(learning.pendingPath(), "{\"a\":1}\n{\"cut\":\n\n[1,2]\n\"str\"\n");
    learning.flush();
    // The missing inflight file proves nothing alone, as it is also missing before the flush has
    // created it. The request count rules that moment out.
    ASSERT_TRUE(spinUntil([&] { learning.drainForTesting(); return !QFile::exists(learning.inflightPath()) && server.count("/v1/events") == 1; }));
    const auto req = server.received("/v1/events").first();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.header("content-type"), "application/json");
    EXPECT_EQ(req.header("x-install-id"), DebugFlags::installID().toUtf8());
    EXPECT_EQ(req.header("x-app-key"), "app-key");
    EXPECT_EQ(batch(req), (QJsonArray{QJsonObject{{"a", 1}}, QJsonArray{1, 2}}));
    EXPECT_FALSE(QFile::exists(learning.pendingPath()));
}

TEST_F(LearningTest, FailedBatchIsSentAgainBeforeNewEvents)
{
    // The first request gets the 500, later ones fall through to the standing 200.
    server.replyOnce("/v1/events", {500});
    server.reply("/v1/events", {200});
    pick("old");
    learning.flush();
    // The server counts a request before the client has handled its answer, so the end of the
    // upload is awaited too.
    ASSERT_TRUE(spinUntil([&] { return server.count("/v1/events") == 1 && !learning.uploadingForTesting(); }));
    EXPECT_TRUE(QFile::exists(learning.inflightPath()));
    pick("new");
    // This flush sends the batch left over from the failure and nothing else. "new" stays in the
    // pending file until the third request.
    learning.flush();
    ASSERT_TRUE(spinUntil([&] { learning.drainForTesting(); return !QFile::exists(learning.inflightPath()); }));
    const auto second = batch(server.received("/v1/events")[1]);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].toObject().value("picked_id"), "old");
    EXPECT_TRUE(readAll(learning.pendingPath()).contains("\"new\""));
    learning.flush();
    ASSERT_TRUE(spinUntil([&] { learning.drainForTesting(); return server.count("/v1/events") == 3 && !QFile::exists(learning.pendingPath()) && !QFile::exists(learning.inflightPath()); }));
    EXPECT_EQ(batch(server.received("/v1/events")[2])[0].toObject().value("picked_id"), "new");
}

TEST_F(LearningTest, SlowServerNeverGetsOverlappingBatchesAndNothingIsLost)
{
    // The delay keeps the first upload open while the second pick and flush happen.
    server.reply("/v1/events", FakeServer::Reply(200).withDelay(1000));
    pick("first");
    learning.flush();
    ASSERT_TRUE(spinUntil([&] { learning.drainForTesting(); return learning.uploadingForTesting(); }));
    // A second flush while the first batch is on its way must neither resend
    // it nor let its late answer delete events it did not carry.
    pick("second");
    learning.flush();
    learning.drainForTesting();
    // The count is still 1 when the first batch is confirmed, so the flush in between sent
    // nothing.
    ASSERT_TRUE(spinUntil([&] { learning.drainForTesting(); return server.count("/v1/events") == 1 && !QFile::exists(learning.inflightPath()); }));
    EXPECT_TRUE(readAll(learning.pendingPath()).contains("\"second\""));
    learning.flush();
    ASSERT_TRUE(spinUntil([&] { learning.drainForTesting(); return server.count("/v1/events") == 2 && !QFile::exists(learning.inflightPath()) && !QFile::exists(learning.pendingPath()); }));
    const auto all = server.received("/v1/events");
    EXPECT_EQ(batch(all[0]).size(), 1);
    EXPECT_EQ(batch(all[1])[0].toObject().value("picked_id"), "second");
}

TEST_F(LearningTest, InflightOfOnlyBadLinesOrEmptyIsRemovedWithoutARequest)
{
    // The first content has lines but none that parse, the second has no lines at all. Both leave
    // nothing to send, and the file must still go away.
    for (const QByteArray &content : {QByteArray("garbage\n{\n"), QByteArray()}) {
        writeAll(learning.inflightPath(), content);
        learning.flush();
        learning.drainForTesting();
        EXPECT_FALSE(QFile::exists(learning.inflightPath()));
    }
    EXPECT_TRUE(server.received().isEmpty());
}

TEST_F(LearningTest, QueueFilesAreNeverReadOrWrittenThroughALink)
{
    QTemporaryDir outside;
    const QString secret = outside.filePath("secret.jsonl");
    writeAll(secret, "{\"token\":\"do not send\"}\n");
    // A linked batch is dropped without a request; a FIFO does not block.
    ASSERT_TRUE(QFile::link(secret, learning.inflightPath()));
    learning.flush();
    learning.drainForTesting();
    // Asks about the link itself. The path must be free again anyway, since mkfifo fails on an
    // existing name.
    EXPECT_FALSE(QFileInfo(learning.inflightPath()).isSymLink());
    // Opening a FIFO for reading normally waits for a writer. There is none here, so a plain open
    // would hang the drain below.
    ASSERT_EQ(::mkfifo(QFile::encodeName(learning.inflightPath()).constData(), 0600), 0);
    learning.flush();
    learning.drainForTesting();
    EXPECT_FALSE(QFileInfo::exists(learning.inflightPath()));
    EXPECT_TRUE(server.received().isEmpty());

    // A linked queue is not appended to.
    ASSERT_TRUE(QFile::link(secret, learning.pendingPath()));
    pick("m1");
    learning.drainForTesting();
    // An append through the link would have lengthened this file.
    EXPECT_EQ(readAll(secret), "{\"token\":\"do not send\"}\n");
}
