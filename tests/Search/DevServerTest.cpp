// The development server, run as users run it: a small generated catalogue on
// an ephemeral port, read back with the application's own decoders.
#include "Platform/Http.h"
#include "Platform/Images.h"
#include "Search/CollectionInfo.h"
#include "Search/Meme.h"
#include "Search/SearchEngine.h"
#include "support/DevServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test gets its own temporary folder and a default server on the catalogue subfolder; further
// servers come from start() and run until the fixture is destroyed.
class DevServerTest : public ::testing::Test {
protected:
    // A server that does not come up leaves base invalid and records a failure that is not fatal,
    // so the test body still runs and fails on its first request.
    void SetUp() override { base = start(data.path() + "/catalogue"); }
    // Starts a server on an ephemeral port; its base URL, or an invalid one.
    QUrl start(const QString &folder, const QStringList &extra = {})
    {
        // Twelve records are enough for the tests that look at the fourth one or compare
        // full/m0004.jpg; extra options follow the count. The servers are held for the whole test,
        // so an earlier one keeps running when the next starts.
        servers.push_back(std::make_unique<DevServer>(folder, QStringList{"--count", "12"} + extra));
        if (!servers.back()->isServing()) {
            ADD_FAILURE() << "no server: " << servers.back()->output().toStdString();
            return {};
        }
        return QUrl(servers.back()->url());
    }

    // The path is joined to the URL as plain text, so callers give it without a leading slash. An
    // invalid server falls back to base, which is why tests check isValid() on a second server
    // first: otherwise they would read the default one unnoticed.
    Http::Response get(const QString &path, const QUrl &server = {}) const
    {
        Http::Request r;
        r.url = QUrl((server.isValid() ? server : base).toString() + path);
        return Http::perform(r);
    }
    Http::Response send(const QByteArray &method, const QString &path, const QByteArray &body, QList<Http::Header> headers = {}) const
    {
        Http::Request r;
        r.method = method;
        r.url = QUrl(base.toString() + path);
        r.body = body;
        r.headers = headers;
        // The status a test sees is then the server's own first answer, not that of a page it
        // points to.
        r.followRedirects = false;
        return Http::perform(r);
    }

    // Declared before the servers, so it is destroyed after them and the folder outlives the
    // processes that serve it.
    QTemporaryDir data;
    std::vector<std::unique_ptr<DevServer>> servers;
    QUrl base;
};

} // namespace

TEST_F(DevServerTest, ServesTheGeneratedCatalogueAndItsImages)
{
    const Http::Response index = get("index.json");
    ASSERT_EQ(index.status, 200);
    const QJsonArray records = QJsonDocument::fromJson(index.body).array();
    ASSERT_EQ(records.size(), 12);
    std::vector<Meme> memes;
    for (const auto &value : records) {
        const auto meme = Meme::decode(value.toObject());
        ASSERT_TRUE(meme.has_value()) << QJsonDocument(value.toObject()).toJson().toStdString();
        memes.push_back(*meme);
    }
    // The catalogue has to hold at least one image wider than 2000 pixels and one that is not a
    // PNG, however small the count.
    EXPECT_TRUE(std::any_of(memes.begin(), memes.end(), [](const Meme &m) { return m.width > 2000; }));
    EXPECT_TRUE(std::any_of(memes.begin(), memes.end(), [](const Meme &m) { return !m.isPNG(); }));

    // What a record claims about its file is held against the file: byte count, pixel size and
    // type must agree with what is served. The longer side of a thumbnail may be 256 pixels at
    // most.
    for (const Meme &m : {memes.front(), memes[3]}) {
        const Http::Response full = get(m.full);
        ASSERT_EQ(full.status, 200) << m.full.toStdString();
        EXPECT_EQ(full.body.size(), m.bytes);
        EXPECT_EQ(Images::decode(full.body).size(), QSize(int(m.width), int(m.height)));
        EXPECT_EQ(full.header("content-type"), m.isPNG() ? "image/png" : "image/jpeg");
        const QImage thumb = Images::decode(get(m.thumb).body);
        EXPECT_FALSE(thumb.isNull());
        EXPECT_LE(std::max(thumb.width(), thumb.height()), 256);
    }

    const auto collections = CollectionInfo::decodeList(get("collections.json").body);
    ASSERT_TRUE(collections.has_value());
    ASSERT_FALSE(collections->isEmpty());
    // The first sticker is the cover of the first collection, so the two lists must be generated
    // in step.
    const QJsonArray stickers = QJsonDocument::fromJson(get("stickers.json").body).array();
    ASSERT_FALSE(stickers.isEmpty());
    const auto cover = Meme::decode(stickers.first().toObject());
    ASSERT_TRUE(cover.has_value());
    EXPECT_EQ(cover->id, collections->first().cover);
    EXPECT_EQ(get(cover->full).body.size(), cover->bytes);
    // The size of the stress index does not follow --count: without --stress-count it is 10000
    // records, even beside a catalogue of twelve.
    EXPECT_EQ(QJsonDocument::fromJson(get("index_stress.json").body).array().size(), 10000);
}

TEST_F(DevServerTest, ServesNothingOutsideItsFolder)
{
    // An encoded slash keeps the dots from being resolved before the request leaves. Once decoded,
    // the first path climbs out of the served folder and back to an index.json that does exist, so
    // its 404 means a refusal and not a missing file. The empty path asks for the base URL itself,
    // which has no listing.
    for (const char *path : {"thumbs%2F..%2F..%2Fcatalogue%2Findex.json", "full%2F..%2F..%2F..%2Fetc%2Fpasswd", "nothing.json", ""}) {
        Http::Request r;
        r.url = QUrl::fromEncoded(base.toEncoded() + path);
        EXPECT_EQ(Http::perform(r).status, 404) << path;
    }
}

TEST_F(DevServerTest, AnswersTheApplicationAPI)
{
    const Http::Response search = get("v1/search?q=the&limit=5&scope=memes");
    ASSERT_EQ(search.status, 200);
    const QJsonArray hits = QJsonDocument::fromJson(search.body).object().value("hits").toArray();
    EXPECT_FALSE(hits.isEmpty());
    EXPECT_LE(hits.size(), 5);
    for (const auto &hit : hits)
        EXPECT_TRUE(Meme::decode(hit.toObject()).has_value());

    EXPECT_EQ(send("POST", "v1/events", R"([{"picked_id":"m0001"}])", {{"Content-Type", "application/json"}}).status, 200);
    EXPECT_EQ(send("POST", "v1/events", "not json").status, 400);
    EXPECT_EQ(get(".events.jsonl").status, 404); // kept, never served back

    const QByteArray png = Images::encode(QImage(20, 20, QImage::Format_RGB32), Images::Format::jpeg);
    // Header values are percent-encoded UTF-8: %C3%A9 is é and %20%26%20 is an ampersand between
    // spaces. The description must contain the decoded name, so a server that passed the header
    // through unchanged would fail.
    const Http::Response tags = send("POST", "v1/import/tag", png, {{"X-Collection", "Caf%C3%A9%20%26%20Co"}, {"X-File", "cat.png"}});
    ASSERT_EQ(tags.status, 200);
    const QJsonObject object = QJsonDocument::fromJson(tags.body).object();
    for (const char *key : {"ocr_text", "description", "character", "emotions", "actions", "use_cases", "keywords", "language", "nsfw", "hateful"})
        EXPECT_TRUE(object.contains(key)) << key;
    EXPECT_TRUE(object.value("description").toString().contains(QString::fromUtf8("Café & Co")));
    EXPECT_EQ(send("POST", "v1/import/tag", "not an image").status, 415);

    const Http::Response deleted = send("DELETE", "v1/import/data", {});
    EXPECT_EQ(deleted.status, 200);
    // Compared as a JSON value, so the text "true" would not pass for the boolean.
    EXPECT_EQ(QJsonDocument::fromJson(deleted.body).object().value("deleted"), QJsonValue(true));
}

TEST_F(DevServerTest, GeneratesTheSameCatalogueEveryTime)
{
    // A folder of its own makes this server generate its files instead of reusing those of the
    // first.
    const QUrl other = start(data.path() + "/again");
    ASSERT_TRUE(other.isValid());
    for (const char *path : {"index.json", "stickers.json", "collections.json", "full/m0004.jpg", "stickers/full/st_tiny-dinos_03.png"}) {
        // Bodies are compared byte for byte, images included, so neither the records nor the
        // encoding may depend on time, chance or the folder's name.
        const Http::Response a = get(path), b = get(path, other);
        ASSERT_EQ(a.status, 200) << path;
        EXPECT_TRUE(a.body == b.body) << path;
    }
}

TEST_F(DevServerTest, EvenASmallCatalogueAnswersWhatTheSelfTestsAndBenchmarksSearch)
{
    QList<Meme> memes;
    // A record that does not decode becomes an empty Meme, which no query finds, instead of ending
    // the test.
    for (const auto &value : QJsonDocument::fromJson(get("index.json").body).array())
        memes.append(Meme::decode(value.toObject()).value_or(Meme{}));
    const SearchEngine engine(memes);
    for (const char *query : {"deploy", "deploy fri", "this is fine", "when i ignore my real work", "client change", "coffee"})
        EXPECT_FALSE(engine.search(SearchText(QString::fromUtf8(query)), 1).isEmpty()) << query;
}

TEST_F(DevServerTest, AStressCountOrAnOlderGeneratorsFolderMakesANewCatalogue)
{
    const QString folder = data.path() + "/older";
    QDir().mkpath(folder);
    // An empty array is valid JSON, so the file can be read but is no catalogue of twelve; the
    // server has to replace it and not serve it.
    QFile old(folder + "/index.json");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("[]") == 2);
    old.close();
    const QUrl server = start(folder, {"--stress-count", "25"});
    ASSERT_TRUE(server.isValid());
    EXPECT_EQ(QJsonDocument::fromJson(get("index.json", server).body).array().size(), 12);
    const QJsonArray stress = QJsonDocument::fromJson(get("index_stress.json", server).body).array();
    ASSERT_EQ(stress.size(), 25);
    // The larger stress catalogue begins with the smaller one.
    EXPECT_EQ(stress.first(), QJsonDocument::fromJson(get("index_stress.json").body).array().first());
}

TEST_F(DevServerTest, AFolderMadeForOtherSizesIsMadeAgain)
{
    const QString folder = data.path() + "/sizes";
    // This server stays up while the next one opens the same folder with 30, so reading 30 records
    // shows that the files made for 20 were not taken over.
    ASSERT_TRUE(start(folder, {"--stress-count", "20"}).isValid());
    const QUrl larger = start(folder, {"--stress-count", "30"});
    ASSERT_TRUE(larger.isValid());
    EXPECT_EQ(QJsonDocument::fromJson(get("index_stress.json", larger).body).array().size(), 30);
}

TEST_F(DevServerTest, ThrottledAndDelayedAnswersArriveWhole)
{
    // It serves the same folder as the default server, so the slow answer can be compared with the
    // one sent at full speed.
    const QUrl slow = start(data.path() + "/catalogue", {"--bandwidth", "2000", "--latency", "50"});
    ASSERT_TRUE(slow.isValid());
    const auto meme = Meme::decode(QJsonDocument::fromJson(get("index.json", slow).body).array().at(3).toObject());
    ASSERT_TRUE(meme.has_value());
    const Http::Response full = get(meme->full, slow);
    EXPECT_EQ(full.status, 200);
    EXPECT_EQ(full.body.size(), meme->bytes);
    EXPECT_TRUE(full.body == get(meme->full).body);
}

namespace {

// One request on a raw connection, its answer read whole; the connection
// stays open. False when anything failed.
bool askAndKeepOpen(int fd, const QByteArray &path)
{
    // An HTTP/1.1 connection stays open unless one side asks otherwise, so no header is needed for
    // that. MSG_NOSIGNAL turns a connection closed by the server into an error return; without it
    // the signal would end the whole test program.
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
        return false;
    QByteArray answer;
    char buffer[4096];
    for (;;) {
        // The answer is whole once the blank line and the announced number of bytes have arrived:
        // with the blank line at 80 and a length of 20, that is 80 + 4 + 20 = 104 bytes. Without a
        // length the loop runs on until recv() reports the end or an error, which counts as
        // failure.
        const qsizetype end = answer.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QRegularExpression length("content-length: *(\\d+)", QRegularExpression::CaseInsensitiveOption);
            const auto match = length.match(QString::fromLatin1(answer.left(end)));
            if (match.hasMatch() && answer.size() >= end + 4 + match.captured(1).toLongLong())
                return answer.startsWith("HTTP/1.1 200");
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        answer.append(buffer, n);
    }
}

} // namespace

// Idle kept-alive clients do not hold up a new one: it is answered while
// every one of them is still connected and idle.
TEST_F(DevServerTest, ManyIdleKeptAliveClientsDoNotHoldUpANewOne)
{
    const QUrl server = start(data.path() + "/catalogue", {"--keep-alive", "60"});
    ASSERT_TRUE(server.isValid());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> idle;
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        // Each client completes one request before it goes idle, so the server has 64 connections
        // it has already answered and not just accepted.
        ASSERT_TRUE(askAndKeepOpen(fd, "/collections.json")) << i;
    }
    EXPECT_EQ(get("stickers.json", server).status, 200);
    for (const int fd : idle) {
        // With a timeout of zero poll() only looks: 0 means nothing to read and no hang-up,
        // whereas a connection closed by the server would be reported.
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "a client connection was closed or answered meanwhile";
        ::close(fd);
    }
}
