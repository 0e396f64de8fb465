/*
 * Serves a catalogue folder over HTTP, with search, event logging, image tagging and plain file
 * delivery. bind() must come first: it loads and tokenizes the records, registers the routes and
 * takes the port; run() then handles requests until stop() is called. Each connection gets its own
 * thread. The record lists are only read after bind(), so searches need no lock, while the event
 * log has a mutex. Answers leave through State::send(), which applies the configured bandwidth.
 */
#include "DevServer.h"

#include "Platform/Images.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

using json = nlohmann::json;

// Case- and diacritic-folded runs of letters and digits.
QStringList tokens(const QString &text)
{
    // Decomposing first splits an accented letter into base letter and mark, so dropping the marks
    // turns "CAFÉ" into "cafe" once case is folded. Records and queries both pass through here and
    // so compare alike.
    QString folded;
    for (QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c;
    folded = folded.toCaseFolded();
    QStringList out;
    QString current;
    for (QChar c : folded) {
        // Anything that is not a letter or digit ends a token: "IT'S" gives "it" and "s".
        if (c.isLetterOrNumber()) {
            current += c;
        } else if (!current.isEmpty()) {
            out << current;
            current.clear();
        }
    }
    // A token that reaches the end of the text has no separator after it and would be lost without
    // this.
    if (!current.isEmpty())
        out << current;
    return out;
}

// Skips items that are not strings and gives an empty string for anything but an array, so a
// missing field just has no tokens.
QString joined(const json &list)
{
    QStringList parts;
    if (list.is_array())
        for (const json &item : list)
            if (item.is_string())
                parts << QString::fromStdString(item.get<std::string>());
    return parts.join(' ');
}

QString text(const json &record, const char *key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A record with its tokens worked out once at load, so a query only compares prefixes.
struct Searchable {
    json record;
    std::vector<std::pair<QStringList, int>> fields; // tokens, weight
    qint64 popularity = 0;
};

std::vector<Searchable> searchable(const json &records)
{
    // A file that did not parse arrives as a discarded value, which is no array, and gives an
    // empty list.
    std::vector<Searchable> out;
    if (!records.is_array())
        return out;
    for (const json &r : records) {
        Searchable s;
        s.record = r;
        s.fields = {{tokens(text(r, "ocr_text")), 5}, {tokens(text(r, "template")), 4},
                    {tokens(joined(r.value("keywords", json()))), 3}, {tokens(joined(r.value("use_cases", json()))), 3},
                    {tokens(joined(r.value("emotions", json()))), 2}, {tokens(text(r, "description")), 1}};
        // Sticker records carry no popularity and get 0, so among equal scores they keep their
        // file order.
        s.popularity = r.value("popularity", 0);
        out.push_back(std::move(s));
    }
    return out;
}

// Every query token must begin some token of the record; the heaviest field
// it begins counts.
json search(const std::vector<Searchable> &records, const QString &query, int limit)
{
    // A query without letters or digits has no tokens; every record then matches with score 0 and
    // popularity alone decides the order.
    const QStringList wanted = tokens(query);
    std::vector<std::pair<int, const Searchable *>> scored;
    for (const Searchable &s : records) {
        int score = 0;
        bool all = true;
        for (const QString &q : wanted) {
            int best = 0;
            for (const auto &[fieldTokens, weight] : s.fields)
                for (const QString &t : fieldTokens)
                    if (t.startsWith(q))
                        best = std::max(best, weight);
            // The weights start at 1, so 0 can only mean that no field matched.
            if (!best) {
                all = false;
                break;
            }
            score += best;
        }
        if (all)
            scored.push_back({score, &s});
    }
    // Higher score first, then higher popularity. The stable sort keeps file order for full ties,
    // so a repeated query gives the same list.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second->popularity > b.second->popularity;
    });
    json hits = json::array();
    for (size_t i = 0; i < scored.size() && int(i) < limit; ++i)
        hits.push_back(scored[i].second->record);
    return hits;
}

const char *contentType(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "json")
        return "application/json";
    if (suffix == "png")
        return "image/png";
    if (suffix == "jpg" || suffix == "jpeg")
        return "image/jpeg";
    return "application/octet-stream";
}

// A thread per connection: with a fixed pool, clients that keep idle
// connections open hold every worker and new clients wait for their time-out.
class ConnectionThreads : public httplib::TaskQueue {
public:
    // Blocks the calling thread, which accepts connections, while the maximum is in use.
    void enqueue(std::function<void()> serve) override
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_running < kMaxConnections; }); // the rest wait in the backlog
        // Counted before the thread starts and under the lock, so shutdown() cannot see zero while
        // a connection is about to begin.
        ++m_running;
        std::thread([this, serve = std::move(serve)]() mutable {
            serve();
            // Destroys the task and whatever it holds before the count drops, since shutdown() may
            // return as soon as the count is 0.
            serve = nullptr;
            std::lock_guard done(m_mutex);
            --m_running;
            // Sent with the lock held, so a waiting shutdown() cannot go on, and the queue cannot
            // be destroyed, before this call is over. It wakes all waiters because enqueue() and
            // shutdown() wait for different conditions on the same variable.
            m_room.notify_all();
        }).detach();
    }

    // The threads are detached and cannot be joined, yet they use this object. Waiting for the
    // count to reach 0 keeps it alive for them.
    void shutdown() override
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_running == 0; });
    }

private:
    // Well below the usual limit of 1,024 open files.
    static constexpr int kMaxConnections = 512;
    std::mutex m_mutex;
    std::condition_variable m_room;
    int m_running = 0;
};

} // namespace

// The request handlers keep a plain pointer to this, so it has to outlive the server's run.
struct DevServer::State {
    Options options;
    httplib::Server server;
    QString root; // canonical data folder
    // Filled in bind() and not changed afterwards; search results point into these vectors while
    // an answer is built.
    std::vector<Searchable> memes, stickers;
    std::mutex eventsMutex;

    // Answers with the bytes, throttled to the configured bandwidth. Always
    // through a provider with a length: cpp-httplib then leaves the body
    // uncompressed (its brotli at top quality takes seconds per megabyte).
    void send(httplib::Response &res, std::string body, const char *type) const
    {
        const qint64 rate = options.bytesPerSecond;
        // The provider runs after send() has returned, so the body must be owned by the lambda.
        // Sharing it also avoids copying the text along with the lambda.
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(shared->size(), type, [shared, rate](size_t offset, size_t length, httplib::DataSink &sink) {
            if (rate <= 0)
                return sink.write(shared->data() + offset, length);
            // Sends about a twentieth of a second's worth at a time, but at least 512 bytes. At
            // 100,000 bytes per second that is 5,000 bytes and a pause of 50 ms. The library calls
            // again with the next offset until the length is reached. The rate holds for each
            // response separately.
            const size_t chunk = std::min(length, size_t(std::max<qint64>(512, rate / 20)));
            std::this_thread::sleep_for(std::chrono::microseconds(qint64(chunk) * 1000000 / rate));
            return sink.write(shared->data() + offset, chunk);
        });
    }

    void sendJson(httplib::Response &res, int status, const json &value) const
    {
        res.status = status;
        send(res, value.dump(), "application/json");
    }

    // Only plain names below the data folder: no "..", no hidden files, no
    // way out through a link.
    void serveFile(const httplib::Request &req, httplib::Response &res) const
    {
        const QString relative = QString::fromStdString(req.path).mid(1);
        const QStringList parts = relative.split('/');
        // An empty part means a doubled or trailing slash. The test for a leading dot covers ".",
        // ".." and hidden names in one go.
        const bool plain = !relative.isEmpty() && std::all_of(parts.begin(), parts.end(), [](const QString &p) {
            return !p.isEmpty() && !p.startsWith('.') && !p.contains('\\') && !p.contains(QChar(0));
        });
        const QFileInfo info(root + '/' + relative);
        // Resolves links and is empty for a file that does not exist. The prefix is compared with
        // the slash included, so with a root of /data a file under /data2 does not pass.
        const QString canonical = plain ? info.canonicalFilePath() : QString();
        if (canonical.isEmpty() || !canonical.startsWith(root + '/') || !info.isFile()) {
            sendJson(res, 404, {{"error", "not found"}});
            return;
        }
        QFile file(canonical);
        if (!file.open(QIODevice::ReadOnly)) {
            sendJson(res, 500, {{"error", "unreadable"}});
            return;
        }
        send(res, file.readAll().toStdString(), contentType(canonical));
    }

    void events(const httplib::Request &req, httplib::Response &res)
    {
        // With exceptions turned off, bad JSON gives a discarded value, which fails the array test
        // and is answered with 400.
        const json batch = json::parse(req.body, nullptr, false);
        if (!batch.is_array()) {
            sendJson(res, 400, {{"error", "expected a JSON array"}});
            return;
        }
        {
            // Connections run on separate threads; the lock keeps the lines of two batches from
            // mixing in the log.
            std::lock_guard lock(eventsMutex);
            QFile log(root + "/.events.jsonl"); // hidden: never served back
            if (log.open(QIODevice::Append))
                for (const json &event : batch)
                    log.write(QByteArray::fromStdString(event.dump() + "\n"));
        }
        std::printf("events: %zu from %s\n", batch.size(), req.get_header_value("x-install-id").c_str());
        // Output to a pipe or file is buffered in blocks, so without the flush a watching program
        // would see the line late.
        std::fflush(stdout);
        sendJson(res, 200, {{"accepted", batch.size()}});
    }

    // Tags made up from the names and the image's digest: stable per image.
    void tag(const httplib::Request &req, httplib::Response &res) const
    {
        const QByteArray body = QByteArray::fromStdString(req.body);
        if (!Images::sizeOf(body).isValid()) {
            sendJson(res, 415, {{"error", "not an image"}});
            return;
        }
        // Header values arrive percent-encoded, which lets names with spaces or non-ASCII letters
        // through.
        const QString file = QUrl::fromPercentEncoding(QByteArray::fromStdString(req.get_header_value("X-File")));
        const QString collection = QUrl::fromPercentEncoding(QByteArray::fromStdString(req.get_header_value("X-Collection")));
        const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256);
        static const char *feelings[] = {"joy", "surprise", "sarcasm", "relief", "confusion", "pride"};
        static const char *uses[] = {"group chat", "replying to a friend", "work chat", "celebrating a win"};
        std::vector<std::string> keywords;
        // completeBaseName() drops only the last suffix: "my.cat.png" gives "my" and "cat". Single
        // characters and repeats are left out, and the order of first appearance is kept.
        for (const QString &t : tokens(QFileInfo(file).completeBaseName() + ' ' + collection))
            if (t.size() > 1 && !std::count(keywords.begin(), keywords.end(), t.toStdString()))
                keywords.push_back(t.toStdString());
        // The digest's bytes pick the emotion and use case, so the same image gets the same ones.
        // The cast to uchar matters because char may be signed and a negative remainder would
        // index before the array: byte 200 gives 200 % 6 = 2, "sarcasm".
        const json tags = {
            {"ocr_text", ""},
            {"description", QString("An image named %1 from the collection %2.").arg(file, collection).toStdString()},
            {"character", ""},
            {"emotions", {feelings[uchar(digest[0]) % 6]}},
            {"actions", json::array()},
            {"use_cases", {uses[uchar(digest[1]) % 4]}},
            {"keywords", keywords},
            {"language", "en"},
            {"nsfw", false},
            {"hateful", false},
        };
        std::printf("tagged: %s in %s (%lld bytes)\n", file.toUtf8().constData(), collection.toUtf8().constData(), qlonglong(body.size()));
        std::fflush(stdout);
        sendJson(res, 200, tags);
    }
};

DevServer::DevServer(const Options &options) : d(std::make_unique<State>())
{
    d->options = options;
}

// Defined here because unique_ptr needs the complete State to delete it.
DevServer::~DevServer() = default;

// Returns the port in use, or -1 with a message in error. Must succeed before run().
int DevServer::bind(QString *error)
{
    // serveFile() compares canonical paths with this prefix, so the root must have its links
    // resolved as well.
    d->root = QFileInfo(d->options.dataDir).canonicalFilePath();
    if (d->root.isEmpty()) {
        *error = "no data folder " + d->options.dataDir;
        return -1;
    }
    for (auto [name, target] : {std::pair{"index.json", &d->memes}, std::pair{"stickers.json", &d->stickers}}) {
        QFile f(d->root + '/' + name);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = "cannot read " + f.fileName();
            return -1;
        }
        *target = searchable(json::parse(f.readAll().toStdString(), nullptr, false));
    }

    httplib::Server &s = d->server;
    // The library asks for a queue when it starts listening and deletes it when it stops.
    s.new_task_queue = [] { return new ConnectionThreads; };
    s.set_keep_alive_timeout(d->options.keepAliveSeconds);
    State *state = d.get();
    if (d->options.latencyMs > 0) {
        const int ms = d->options.latencyMs;
        // Runs ahead of routing for every request; returning Unhandled lets the normal handlers go
        // on after the delay.
        s.set_pre_routing_handler([ms](const httplib::Request &, httplib::Response &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    s.Get("/v1/search", [state](const httplib::Request &req, httplib::Response &res) {
        const QString q = QString::fromStdString(req.get_param_value("q"));
        // A missing or non-numeric limit becomes 0 and is raised to 1, so such a request gets a
        // single hit. Above 200 it is cut to 200.
        const int limit = std::clamp(std::atoi(req.get_param_value("limit").c_str()), 1, 200);
        const bool stickers = req.get_param_value("scope") == "stickers";
        state->sendJson(res, 200, {{"hits", search(stickers ? state->stickers : state->memes, q, limit)}});
    });
    s.Post("/indexes/memes/search", [state](const httplib::Request &req, httplib::Response &res) {
        // rfind() with position 0 can only match at the very start, so this tests for the prefix.
        // A missing header is an empty string and gets 401.
        if (req.get_header_value("Authorization").rfind("Bearer ", 0) != 0) {
            state->sendJson(res, 401, {{"message", "missing bearer key"}});
            return;
        }
        const json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("q") || !body["q"].is_string()) {
            state->sendJson(res, 400, {{"message", "expected {\"q\": text}"}});
            return;
        }
        const int limit = body.value("limit", 20);
        state->sendJson(res, 200, {{"hits", search(state->memes, QString::fromStdString(body["q"].get<std::string>()), std::clamp(limit, 1, 200))}});
    });
    s.Post("/v1/events", [state](const httplib::Request &req, httplib::Response &res) { state->events(req, res); });
    s.Post("/v1/import/tag", [state](const httplib::Request &req, httplib::Response &res) { state->tag(req, res); });
    s.Delete("/v1/import/data", [state](const httplib::Request &req, httplib::Response &res) {
        std::printf("deleted: data of %s\n", req.get_header_value("X-Device").c_str());
        std::fflush(stdout);
        state->sendJson(res, 200, {{"deleted", true}});
    });
    // Matches every path and must stay last: handlers are tried in the order they were added, and
    // earlier it would take /v1/search as a file name.
    s.Get(".*", [state](const httplib::Request &req, httplib::Response &res) { state->serveFile(req, res); });

    const std::string host = d->options.host.toStdString();
    // Port 0 lets the system choose a free port, which is then the value returned; otherwise the
    // result is the requested port, or -1 when it cannot be bound.
    const int port = d->options.port == 0 ? s.bind_to_any_port(host) : (s.bind_to_port(host, d->options.port) ? d->options.port : -1);
    if (port < 0)
        *error = QString("cannot listen on %1:%2").arg(d->options.host).arg(d->options.port);
    return port;
}

// Blocks the calling thread until stop() is called from another one, and returns only after the
// connection threads have finished.
void DevServer::run()
{
    d->server.listen_after_bind();
}

void DevServer::stop()
{
    d->server.stop();
}
