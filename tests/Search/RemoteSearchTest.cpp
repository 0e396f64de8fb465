/*
 * Drives the remote search client against a fake HTTP server and checks the requests it sends, the
 * answers it accepts and the lines it logs. A search is given a completion that fills an Answer,
 * and the test spins until that Answer has arrived. Settings, environment and log capture are
 * shared by the whole process, so the fixture replaces them before a test and clears them after
 * it. Logged lines are collected under a mutex and read back as a copy.
 */
#include "Search/RemoteSearch.h"

#include "Settings/DebugFlags.h"
#include "Platform/Defaults.h"
#include "Platform/Environment.h"
#include "Platform/Info.h"
#include "Platform/SystemLog.h"
#include "support/FakeServer.h"
#include "support/Spin.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <mutex>

using nlohmann::json;

namespace {

const QString secretKey = QStringLiteral("s3cret-KEY-value");

// Only the id and the thumb vary. The other fields hold values the client accepts, so when a hit
// made here is dropped, the thumb is the reason.
QByteArray hit(const QString &id, const char *thumb = "t/x.jpg")
{
    json h = {{"id", id.toStdString()}, {"template", "t"}, {"ocr_text", "o"}, {"description", "d"},
              {"emotions", json::array()}, {"use_cases", json::array()}, {"keywords", json::array()},
              {"thumb", thumb}, {"full", "f/x.jpg"}, {"width", 10}, {"height", 10}, {"bytes", 100}};
    return QByteArray::fromStdString(h.dump());
}

// Joins raw text instead of building JSON, so a test can put elements such as null or 42 into the
// list. The total stays at 3 however many elements there are; the expected results follow the
// list, not this figure.
QByteArray hits(const QList<QByteArray> &elements)
{
    return "{\"estimatedTotalHits\":3,\"hits\":[" + elements.join(',') + "]}";
}

// arrived tells "no answer yet" from "answered with a failure", since hits is empty in both. ms
// starts at -1, so a check for at least 0 fails unless the completion has set it.
struct Answer
{
    bool arrived = false;
    std::optional<QList<Meme>> hits;
    double ms = -1;
    bool onGuiThread = false;
};

class RemoteSearchTest : public ::testing::Test
{
protected:
    // The empty hash and object stand in for the real environment and info, and the settings file
    // is deleted, so nothing configured on the machine can steer which client is chosen.
    void SetUp() override
    {
        QFile::remove(Defaults::standard().filePath());
        Environment::setForTesting(QHash<QString, QString>{});
        Info::setForTesting(QJsonObject{});
        // The lock lets a line arrive from another thread while the test reads the list through
        // log().
        SystemLog::setCapture([this](const QString &line) {
            std::lock_guard lock(mutex);
            logged << line;
        });
    }
    void TearDown() override
    {
        // The capture holds a pointer to this fixture, so it has to go before logged and mutex are
        // destroyed.
        SystemLog::setCapture({});
        Environment::setForTesting(std::nullopt);
        Info::setForTesting(std::nullopt);
        QFile::remove(Defaults::standard().filePath());
    }

    std::unique_ptr<RemoteSearch> meili() { return RemoteSearch::meilisearch(server.url().toString(), secretKey); }

    // The completion keeps a reference, so the Answer must live until the request has ended. The
    // check for a second run comes before the assignment, because the assignment itself sets
    // arrived to true.
    RemoteSearch::Completion into(Answer &answer)
    {
        return [&answer](std::optional<QList<Meme>> hits, double ms) {
            EXPECT_FALSE(answer.arrived) << "completion ran twice";
            answer = {true, std::move(hits), ms, QThread::currentThread() == QCoreApplication::instance()->thread()};
        };
    }

    // Makes the asynchronous search look synchronous: it starts the request, then spins until the
    // completion has run. A failed search arrives as well, with empty hits, so callers test hits
    // and not arrival.
    Answer run(RemoteSearch &client, const QString &query, bool hybrid = false)
    {
        Answer answer;
        client.search(query, hybrid, into(answer));
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(spinUntil([&] { return answer.arrived; }));
        EXPECT_TRUE(answer.onGuiThread);
        return answer;
    }

    QStringList log()
    {
        std::lock_guard lock(mutex);
        return logged;
    }

    FakeServer server;
    std::mutex mutex;
    QStringList logged;
};

// A failed answer and an empty one both give an empty list here, so a test that must tell them
// apart looks at the optional itself.
QStringList ids(const std::optional<QList<Meme>> &list)
{
    QStringList out;
    for (const Meme &m : list.value_or(QList<Meme>()))
        out << m.id;
    return out;
}

}

TEST_F(RemoteSearchTest, ChoosesTheConfiguration)
{
    // In url and key, nullopt leaves the setting absent while "" stores an empty one; the rows
    // cover both, as they are separate ways to end up without a client.
    const struct
    {
        const char *name;
        QHash<QString, QString> env;
        std::optional<QString> url, key;
        std::optional<QString> identity; // none: no client
    } rows[] = {
        {"API base, even empty, wins", {{"MEME_API", "http://api.test/"}}, "http://s", "k", "worker:http://api.test/"},
        {"empty API base", {{"MEME_API", ""}}, "http://s", "k", "worker:"},
        {"search server", {}, "http://s:7700", "k", "meili:http://s:7700:k"},
        {"no key", {}, "http://s", std::nullopt, std::nullopt},
        {"empty key", {}, "http://s", "", std::nullopt},
        {"empty address", {}, "", "k", std::nullopt},
        {"no address", {}, std::nullopt, "k", std::nullopt},
        {"unparsable address", {}, "http://bad host/", "k", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Environment::setForTesting(row.env);
        // Both settings are removed first, or a row with nullopt would inherit what the row before
        // it stored.
        Defaults::standard().remove("searchURL");
        Defaults::standard().remove("searchKey");
        if (row.url)
            Defaults::standard().set("searchURL", *row.url);
        if (row.key)
            Defaults::standard().set("searchKey", *row.key);
        const auto client = RemoteSearch::current();
        // Past this check a client implies an expected identity, which is why row.identity can be
        // dereferenced below.
        ASSERT_EQ(bool(client), bool(row.identity));
        if (!client)
            continue;
        EXPECT_EQ(client->viaWorker(), row.identity->startsWith("worker:"));
        // With an empty API base the address is the fallback's.
        if (*row.identity == "worker:") {
            EXPECT_TRUE(client->identity().startsWith("worker:"));
        } else {
            EXPECT_EQ(client->identity(), *row.identity);
        }
    }
}

TEST_F(RemoteSearchTest, SearchServerRequestShape)
{
    server.reply("/indexes/memes/search", {200, hits({hit("a")}), {{"Content-Type", "application/json"}}});
    auto client = meili();
    ASSERT_TRUE(client);
    EXPECT_FALSE(client->viaWorker());
    const Answer plain = run(*client, "c++ über");
    const Answer hybrid = run(*client, "cat", true);
    EXPECT_EQ(ids(plain.hits), QStringList({"a"}));
    EXPECT_EQ(ids(hybrid.hits), QStringList({"a"}));

    const auto received = server.received("/indexes/memes/search");
    ASSERT_EQ(received.size(), 2);
    for (const auto &r : received) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("Authorization"), "Bearer " + secretKey.toUtf8());
        EXPECT_EQ(r.header("Content-Type"), "application/json");
    }
    // Comparing parsed JSON ignores key order but still demands the same set of keys, so this also
    // shows that a plain search sends no "hybrid" entry.
    EXPECT_EQ(json::parse(received[0].body.toStdString()), json({{"q", "c++ über"}, {"limit", 60}}));
    const json withHybrid = json::parse(received[1].body.toStdString());
    EXPECT_EQ(withHybrid, json({{"q", "cat"}, {"limit", 60}, {"hybrid", {{"embedder", "openrouter"}, {"semanticRatio", 0.5}}}}));
    // nlohmann::json compares numbers by value, so 60 and 60.0 are equal to it. The types on the
    // wire need checks of their own.
    EXPECT_TRUE(withHybrid["limit"].is_number_integer());
    EXPECT_TRUE(withHybrid["hybrid"]["semanticRatio"].is_number_float());

    // A base address with a path keeps it.
    auto nested = RemoteSearch::meilisearch(server.url("meili").toString(), secretKey);
    server.reply("/meili/indexes/memes/search", {200, hits({})});
    EXPECT_EQ(ids(run(*nested, "x").hits), QStringList());
    EXPECT_EQ(server.count("/meili/indexes/memes/search"), 1);
}

TEST_F(RemoteSearchTest, WorkerRequestShape)
{
    server.reply("/v1/search", {200, hits({hit("w")})});
    // Must be set before current(), which picks the worker client because MEME_API is present.
    Environment::setForTesting(QHash<QString, QString>{{"MEME_API", server.url().toString()}});
    auto client = RemoteSearch::current();
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->viaWorker());
    EXPECT_EQ(ids(run(*client, "c++ & 100%=x").hits), QStringList({"w"}));
    run(*client, "c++ & 100%=x", true);

    // The client already exists when the app key appears, yet the third request is expected to
    // carry it. The key therefore has to be read for each request and not once at construction.
    Environment::setForTesting(QHash<QString, QString>{{"MEME_API", server.url().toString()}, {"MEME_APP_KEY", "app-k"}});
    run(*client, "dog");

    const auto received = server.received("/v1/search");
    ASSERT_EQ(received.size(), 3);
    const auto &first = received[0];
    EXPECT_EQ(first.method, "GET");
    EXPECT_TRUE(first.body.isEmpty());
    EXPECT_EQ(first.queryValue("q"), "c++ & 100%=x");
    EXPECT_EQ(first.queryValue("limit"), "60");
    EXPECT_EQ(first.queryValue("scope"), "memes");
    // The raw target is checked besides the decoded values, because a bare + can be read as a
    // space and a bare & would end the value. "c++ & 100%=x" has to travel as
    // c%2B%2B%20%26%20100%25%3Dx.
    EXPECT_TRUE(first.target.endsWith("?q=c%2B%2B%20%26%20100%25%3Dx&limit=60&scope=memes")) << first.target.toStdString();
    EXPECT_EQ(first.header("x-install-id"), DebugFlags::installID().toUtf8());
    EXPECT_FALSE(first.hasHeader("x-app-key"));
    EXPECT_FALSE(first.hasHeader("Authorization"));
    // Hybrid changes nothing in worker mode.
    EXPECT_EQ(received[1].target, first.target);
    EXPECT_EQ(received[1].headers, first.headers);
    EXPECT_EQ(received[2].header("x-app-key"), "app-k");
}

TEST_F(RemoteSearchTest, Answers)
{
    // Complete except for its thumb. Such an element is to be skipped without failing the whole
    // answer.
    const QByteArray noThumb = R"({"id":"bad","template":"t","ocr_text":"o","description":"d","emotions":[],
        "use_cases":[],"keywords":[],"full":"f","width":1,"height":1,"bytes":1})";
    // An expected nullopt means the search failed, and those rows also expect one log line. An
    // empty list means it succeeded without hits and logs nothing.
    const struct
    {
        const char *name;
        FakeServer::Reply reply;
        std::optional<QStringList> expected;
        QStringList log;
    } rows[] = {
        {"no hits", {200, R"({"hits":[]})"}, QStringList(), {}},
        {"a bad hit among good ones", {200, hits({hit("1"), noThumb, "null", "42", hit("3")})}, QStringList({"1", "3"}), {}},
        {"local files are refused", {200, hits({hit("1", "file:///etc/passwd"), hit("2", " FILE:/x"), hit("3")})},
         QStringList({"3"}), {}},
        {"server error", {500, R"({"hits":[]})"}, std::nullopt, {"remote search failed: HTTP 500"}},
        {"no hits key", {200, R"({"results":[]})"}, std::nullopt, {"remote search failed: HTTP 200"}},
        {"hits not a list", {200, R"({"hits":{}})"}, std::nullopt, {"remote search failed: HTTP 200"}},
        {"not JSON", {200, "<html>"}, std::nullopt, {"remote search failed: HTTP 200"}},
        {"empty body", {200, ""}, std::nullopt, {"remote search failed: HTTP 200"}},
        {"redirect not followed", {302, "", {{"Location", "http://127.0.0.1:1/"}}}, std::nullopt,
         {"remote search failed: HTTP 302"}},
    };
    auto client = meili();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row queues one reply for its one search. The same client serves all the rows, so a
        // failed answer must leave it fit for the next search.
        server.replyOnce("/indexes/memes/search", row.reply);
        {
            std::lock_guard lock(mutex);
            // Cleared before the search, so that the lines compared below belong to this row
            // alone.
            logged.clear();
        }
        const Answer answer = run(*client, "q");
        EXPECT_EQ(answer.hits.has_value(), row.expected.has_value());
        if (row.expected) {
            EXPECT_EQ(ids(answer.hits), *row.expected);
        }
        EXPECT_EQ(log(), row.log);
        EXPECT_GE(answer.ms, 0);
        // The time carries at most one decimal: 2.5 becomes 25 and rounds to itself, while 2.56
        // becomes 25.6 and would fail.
        EXPECT_EQ(std::round(answer.ms * 10), answer.ms * 10);
    }
}

TEST_F(RemoteSearchTest, TransportFailureIsLoggedWithoutTheKey)
{
    // Nothing listens on the port of a server that is gone.
    QUrl gone;
    {
        FakeServer shortLived;
        gone = shortLived.url();
    }
    auto client = RemoteSearch::meilisearch(gone.toString(), secretKey);
    EXPECT_FALSE(run(*client, "cat").hits);
    ASSERT_EQ(log().size(), 1);
    // What follows the prefix depends on the network error, so only the start is compared.
    EXPECT_TRUE(log()[0].startsWith("remote search failed: "));

    // A key that cannot travel in a header is refused before sending.
    auto broken = RemoteSearch::meilisearch(server.url().toString(), secretKey + "\r\nX-Evil: 1");
    EXPECT_FALSE(run(*broken, "cat").hits);
    EXPECT_EQ(server.count("/indexes/memes/search"), 0);

    // The server repeats the key in its error body, so a client that logged the body would fail
    // the loop below.
    server.reply("/indexes/memes/search", {401, "{\"message\":\"invalid key " + secretKey.toUtf8() + "\"}"});
    client = meili();
    EXPECT_FALSE(run(*client, "cat").hits);
    // One line for each failure so far: the server that is gone, the refused key and the 401.
    ASSERT_EQ(log().size(), 3);
    for (const QString &line : log())
        EXPECT_FALSE(line.contains(secretKey)) << line.toStdString();
}

TEST_F(RemoteSearchTest, TimesOutAfterFourSeconds)
{
    // The reply is held back for 30 seconds, so the search can only end this early through the
    // client's own time limit.
    server.reply("/indexes/memes/search", FakeServer::Reply(200, hits({hit("late")})).withDelay(30000));
    auto client = meili();
    const Answer answer = run(*client, "slow");
    EXPECT_FALSE(answer.hits);
    EXPECT_EQ(log(), QStringList({"remote search failed: the request timed out"}));
}

TEST_F(RemoteSearchTest, ANewSearchOrCancelEndsTheOneInFlight)
{
    // The queries "first" and "cancelled" are held for 20 seconds, long enough to be interrupted.
    // Any other query comes back as the id of its hit, which shows whose answer a completion
    // received.
    server.setHandler([](const FakeServer::Received &r) {
        const auto body = json::parse(r.body.toStdString());
        const std::string q = body["q"];
        if (q == "first" || q == "cancelled")
            return FakeServer::Reply(200, hits({hit("slow")})).withDelay(20000);
        return FakeServer::Reply(200, hits({hit(QString::fromStdString(q))}));
    });
    auto client = meili();
    Answer first, second, cancelled;
    client->search("first", false, into(first));
    // Waiting until the server has the request ensures that "first" is really in flight when
    // "second" replaces it.
    ASSERT_TRUE(spinUntil([&] { return server.received().size() == 1; }));
    client->search("second", false, into(second));
    ASSERT_TRUE(spinUntil([&] { return first.arrived && second.arrived; }));
    EXPECT_FALSE(first.hits);
    EXPECT_EQ(ids(second.hits), QStringList({"second"}));

    client->search("cancelled", false, into(cancelled));
    // The third request is "cancelled", after "first" and "second"; cancel() is called only once
    // it has reached the server.
    ASSERT_TRUE(spinUntil([&] { return server.received().size() == 3; }));
    client->cancel();
    ASSERT_TRUE(spinUntil([&] { return cancelled.arrived; }));
    EXPECT_FALSE(cancelled.hits);
    EXPECT_TRUE(cancelled.onGuiThread);
    // Replaced and cancelled searches complete without hits, as failures do, but must not be
    // logged as failures.
    EXPECT_TRUE(log().isEmpty());

    // Releasing the client does not cancel its request.
    Answer orphan;
    client->search("orphan", false, into(orphan));
    client.reset();
    ASSERT_TRUE(spinUntil([&] { return orphan.arrived; }));
    EXPECT_EQ(ids(orphan.hits), QStringList({"orphan"}));
}
