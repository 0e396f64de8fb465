/*
 * Runs the store's catalogue and collection downloads against a fake server and checks what
 * reaches the completions and the system log. CatalogueTest::loadIndex wraps the asynchronous
 * call: it starts the load, spins the event loop until the completion ran and returns the records
 * and signature as a pair. A test first sets the server's reply, then loads; one that changes
 * MEME_SERVER calls makeStore before loading. The main distinction tested is between an answer
 * that arrived but is unusable, which still has a signature, and a transfer that failed, which has
 * none.
 */
#include "StoreTestSupport.h"

#include "support/ClosedPort.h"
#include "support/Gzip.h"

#include <QCryptographicHash>

namespace {

using IndexResult = std::pair<std::optional<QList<Meme>>, std::optional<QString>>;

// Without a path the record gets one made from its ID: "a" becomes "memes/a.jpg".
QByteArray recordJson(const QString &id, const QString &full = {})
{
    return memeFor(id, full.isEmpty() ? QStringLiteral("memes/") + id + QStringLiteral(".jpg") : full)
        .encodeBytes();
}

// Inflates to 129 MiB of zeros, past what any catalogue file may bring.
FakeServer::Reply bomb()
{
    // 129 * 16 = 2064 blocks of 65,536 bytes make 135,266,304 bytes, which is 129 MiB. Static, so
    // the body is compressed once and shared by the tests that send it.
    static const QByteArray body = gzipRepeated(QByteArray(1 << 16, '\0'), 129 * 16);
    return {200, body, {{"Content-Encoding", "gzip"}}};
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class CatalogueTest : public StoreTest
{
protected:
    // Returns nullopt in place of a null catalogue, so "no list" stays distinct from a list with
    // no records. kept is the signature of the catalogue the caller already has.
    IndexResult loadIndex(bool stress = false, std::optional<QString> kept = std::nullopt)
    {
        bool done = false;
        IndexResult result;
        store->loadIndex(
            stress,
            [&](std::shared_ptr<const MemeCatalogue> memes, std::optional<QString> signature) {
                // Checked on every load of this file, so the tests need no thread check of their
                // own.
                EXPECT_TRUE(QThread::currentThread() == qApp->thread());
                result = {memes ? std::optional(memes->memes()) : std::nullopt, std::move(signature)};
                done = true;
            },
            kept);
        // The completion writes into locals by reference, so the wait has to come before the
        // return. That done is still false here shows the answer came through the event loop, not
        // from within the call.
        EXPECT_FALSE(done) << "the completion must not run inside the call";
        EXPECT_TRUE(spinUntil([&] { return done; }));
        return result;
    }
};

TEST_F(CatalogueTest, IndexBodiesGiveRecordsAndTheSignatureOfTheBytesAsReceived)
{
    const QByteArray two = "[" + recordJson("a") + "," + recordJson("b") + "]";
    const QByteArray html = "<html><body>Not Found</body></html>";
    const QByteArray localRecord = "[" + recordJson("a") + "," + recordJson("x", "file:///etc/passwd") + "]";
    const QByteArray localThumb = [] {
        // The scheme is in capitals on purpose: a local address has to be recognised whatever its
        // case.
        Meme meme = memeFor("x", "memes/x.jpg", "FILE:///home/someone/secret.png");
        return "[" + meme.encodeBytes() + "]";
    }();
    // One answer and what it should give. An absent count means no list at all, in which case
    // exactly the failure line is logged; most such rows are decode errors, hence the default.
    struct Case
    {
        const char *name;
        FakeServer::Reply reply;
        std::optional<int> count; // records, or absent
        const char *failure = "index load failed: decode error";
    } cases[] = {
        {"two records", {200, two}, 2},
        {"empty array", {200, "[]"}, 0},
        {"error page", {404, html}, std::nullopt, "index load failed: HTTP 404"},
        {"empty body", {200, ""}, std::nullopt},
        {"a server error answering a valid array", {500, "[]"}, std::nullopt, "index load failed: HTTP 500"},
        {"another success status", {203, two}, std::nullopt, "index load failed: HTTP 203"},
        {"a record naming a local file", {200, localRecord}, std::nullopt},
        {"a local thumbnail", {200, localThumb}, std::nullopt},
        {"one record that fails", {200, "[" + recordJson("a") + ",{\"id\":\"b\"}]"}, std::nullopt},
        {"a repeated id keeps both records", {200, "[" + recordJson("a") + "," + recordJson("a") + "]"}, 2},
        {"an object holding a record", {200, "{\"a\":" + recordJson("a") + "}"}, std::nullopt},
        {"a number beside a record", {200, "[" + recordJson("a") + ",1]"}, std::nullopt},
        {"a record one level down", {200, "[[" + recordJson("a") + "]]"}, std::nullopt},
        {"text after the array", {200, "[" + recordJson("a") + "] x"}, std::nullopt},
        {"a bare record", {200, recordJson("a")}, std::nullopt},
    };
    // One bad record discards the whole list, so the good "a" beside it is lost too. The status is
    // judged before the body: a valid array with 500, or even 203, is refused with the HTTP line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Guarded, as log lines may be added from other threads. Emptied per row so that the
            // comparison sees this row's line alone.
            std::lock_guard lock(logMutex);
            logLines.clear();
        }
        server.reply("index.json", c.reply);
        const auto [memes, signature] = loadIndex();
        // Holds for refused answers too: the 404 page has a signature although it brings no
        // records.
        ASSERT_EQ(signature, sha256(c.reply.body));
        ASSERT_EQ(memes.has_value(), c.count.has_value());
        if (c.count) {
            EXPECT_EQ(memes->size(), *c.count);
            EXPECT_TRUE(systemLog().isEmpty());
        } else {
            EXPECT_EQ(systemLog(), QStringList{c.failure});
        }
    }
    server.reply("index.json", {200, two});
    const auto memes = loadIndex().first;
    ASSERT_TRUE(memes);
    // The records keep the order of the array.
    EXPECT_EQ(memes->at(1).id, "b");
    EXPECT_EQ(memes->at(1).full, "memes/b.jpg");
}

TEST_F(CatalogueTest, TheCatalogueAsStoredIsNotDecodedAgain)
{
    const QByteArray body = "[" + recordJson("a") + "]";
    server.reply("index.json", {200, body});
    // With the signature of the same bytes already known, the list stays empty while the signature
    // is returned and nothing is logged. That is how a caller tells "unchanged" from a failure.
    const auto [same, signature] = loadIndex(false, sha256(body));
    EXPECT_FALSE(same);
    EXPECT_EQ(signature, sha256(body));
    EXPECT_TRUE(systemLog().isEmpty());
    EXPECT_EQ(loadIndex(false, "another").first->size(), 1);
}

TEST_F(CatalogueTest, EmptyBodySignatureIsTheDigestOfNothing)
{
    server.reply("index.json", {200, ""});
    // The SHA-256 of zero bytes. An empty body was received in full, so it has a signature, unlike
    // a broken transfer.
    EXPECT_EQ(loadIndex().second, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(CatalogueTest, StressChoosesItsOwnFileFromTheSameBase)
{
    server.reply("index_stress.json", {200, "[" + recordJson("s") + "]"});
    server.reply("index.json", {200, "[]"});
    EXPECT_EQ(loadIndex(true).first->size(), 1);
    EXPECT_EQ(loadIndex(false).first->size(), 0);
    // One request for each of the two loads: choosing one file does not fetch the other.
    EXPECT_EQ(server.count("index_stress.json"), 1);
    EXPECT_EQ(server.count("index.json"), 1);
}

TEST_F(CatalogueTest, ServerPathsAreAppendedToTheBasePath)
{
    // The base has a path without a closing slash. Resolving "index.json" as a relative link would
    // replace "v2"; it has to be appended, giving cdn/v2/index.json.
    Environment::setForTesting(
        QHash<QString, QString>{{QStringLiteral("MEME_SERVER"), server.url("cdn/v2").toString()}});
    makeStore();
    const QByteArray png = imageBytes("png");
    server.reply("cdn/v2/index.json", {200, "[]"});
    // The ? and # belong to the file name and must reach the server escaped, or the path would end
    // at "a b". The record's leading slash must not lead back to the server's root either.
    server.reply("cdn/v2/memes/a b?c#d.png", {200, png});
    EXPECT_TRUE(loadIndex().first);
    auto result = ensure(memeFor("a", "/memes/a b?c#d.png", {}, png.size()));
    ASSERT_TRUE(spinUntil([&] { return result->done; }));
    EXPECT_TRUE(result->value);
    EXPECT_EQ(server.received().size(), 2);
}

TEST_F(CatalogueTest, TransportFailuresGiveNeitherListNorSignature)
{
    const QByteArray body = "[" + recordJson("a") + "," + recordJson("b") + "]";
    struct Case
    {
        const char *name;
        FakeServer::Reply reply;
    } cases[] = {
        {"truncated body", FakeServer::Reply(200, body).withClose(10)},
        {"stalled body", FakeServer::Reply(200, body).withStall(5)},
        {"a gzip bomb", bomb()},
    };
    makeStore(1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(logMutex);
            logLines.clear();
        }
        server.reply("index.json", c.reply);
        const auto [memes, signature] = loadIndex();
        EXPECT_FALSE(memes);
        // A digest of the part that arrived would describe no real catalogue, so there is none.
        EXPECT_FALSE(signature);
        const QStringList log = systemLog();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].startsWith("index load failed: ")) << log[0].toStdString();
        // Some reason has to follow the prefix.
        EXPECT_GT(log[0].size(), QString("index load failed: ").size());
    }
}

TEST_F(CatalogueTest, UnreachableServerIsReportedOnTheGuiThread)
{
    const QUrl gone(closedPortUrl());
    Environment::setForTesting(QHash<QString, QString>{{QStringLiteral("MEME_SERVER"), gone.toString()}});
    makeStore();
    const auto [memes, signature] = loadIndex();
    EXPECT_FALSE(memes);
    EXPECT_FALSE(signature);
    ASSERT_EQ(systemLog().size(), 1);
    EXPECT_TRUE(systemLog()[0].startsWith("index load failed: "));
}

TEST_F(CatalogueTest, CollectionsArriveTogetherEachOnlyWithStatus200)
{
    struct Case
    {
        // The bodies are passed on unread, so "not json" arrives as it is. Each half stands alone:
        // one may fail while the other is delivered.
        const char *name;
        FakeServer::Reply collections, stickers;
        std::optional<QByteArray> wantCollections, wantStickers;
    } cases[] = {
        {"both", {200, "[1]"}, {200, "[2]"}, "[1]", "[2]"},
        {"stickers missing", {200, "not json"}, {404, "[2]"}, "not json", std::nullopt},
        {"both failing, one late", {500, "x"}, FakeServer::Reply(404, "y").withDelay(200), std::nullopt,
         std::nullopt},
        {"a gzip bomb", bomb(), {200, "[2]"}, std::nullopt, "[2]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("collections.json", c.collections);
        server.reply("stickers.json", c.stickers);
        // The server goes on counting over the rows, so the expected request is one more than
        // this.
        const int before = server.count("stickers.json");
        int calls = 0;
        std::optional<QByteArray> collections, stickers;
        store->loadCollections([&](std::optional<QByteArray> a, std::optional<QByteArray> b) {
            ++calls;
            collections = a;
            stickers = b;
            EXPECT_EQ(server.count("stickers.json"), before + 1);
        });
        ASSERT_TRUE(spinUntil([&] { return calls > 0; }));
        // Leaves time for a second completion, which would show as calls being 2.
        settle(50);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(collections, c.wantCollections);
        EXPECT_EQ(stickers, c.wantStickers);
    }
    // Failed collections are not logged, unlike a failed index.
    EXPECT_TRUE(systemLog().isEmpty());
}

}
