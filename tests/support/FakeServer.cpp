/*
 * Runs an httplib server on its own thread and answers from what the test has scripted. A request
 * is copied into a Received, logged and matched to a Reply under one lock, then answered whole or
 * through a content provider that drips, stalls or cuts the body. The mutex guards the scripts,
 * the log and the two flags that end waits, and a condition variable wakes waiting requests.
 * Stopping must raise its flag and wake them before it joins the thread.
 */
#include "support/FakeServer.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Gives "a.jpg" and "/a.jpg" the same key, in the form request paths arrive in; an empty path
// becomes "/".
QString normalised(const QString &path)
{
    return path.startsWith('/') ? path : '/' + path;
}

// httplib adds the peer's addresses to the request headers.
bool isPseudoHeader(const std::string &name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

} // namespace

QByteArray FakeServer::Received::header(const QByteArray &name) const
{
    for (const Header &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool FakeServer::Received::hasHeader(const QByteArray &name) const
{
    for (const Header &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The first value wins when a name is repeated. An absent name and an empty value look the same
// here.
QString FakeServer::Received::queryValue(const QString &name) const
{
    for (const auto &q : query)
        if (q.first == name)
            return q.second;
    return {};
}

// The address and port are set before the thread starts and only read afterwards, so they need no
// lock.
struct FakeServer::State {
    httplib::Server server;
    std::thread thread;
    QString address;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool released = false;
    std::map<QString, Reply> standing;
    std::map<QString, std::deque<Reply>> once;
    std::function<Reply(const Received &)> handler;
    QList<Received> log;

    // Waits ms (forever when negative) unless the server stops or, for a
    // stall, release() is called. False when the server stops.
    bool pause(int ms, bool releasable)
    {
        // Waiting gives up the mutex, so other requests go on and release() can take it. The
        // condition is tested before sleeping, so an earlier stop or release is not missed.
        std::unique_lock lock(mutex);
        auto done = [&] { return stopping || (releasable && released); };
        if (ms < 0)
            wake.wait(lock, done);
        else
            wake.wait_for(lock, std::chrono::milliseconds(ms), done);
        // A wait that ran out and a released stall both count as true: the answer goes on.
        return !stopping;
    }

    // Logs and chooses under one lock, so two concurrent requests cannot take the same one-shot
    // reply. With a queued 404 and a standing 200, the first request gets 404 and the next 200.
    Reply pick(const Received &r)
    {
        std::function<Reply(const Received &)> fallback;
        {
            std::lock_guard lock(mutex);
            log.append(r);
            if (auto it = once.find(r.path); it != once.end() && !it->second.empty()) {
                Reply reply = it->second.front();
                it->second.pop_front();
                return reply;
            }
            if (auto it = standing.find(r.path); it != standing.end())
                return it->second;
            // Copied, so that setHandler() can replace the handler while this call still runs it.
            fallback = handler;
        }
        if (fallback)
            return fallback(r); // outside the lock: it may script the server
        return Reply{404, "not found", {{"Content-Type", "text/plain"}}};
    }

    void serve(const httplib::Request &req, httplib::Response &res)
    {
        Received r;
        r.method = QByteArray::fromStdString(req.method);
        r.path = QString::fromStdString(req.path);
        r.target = QByteArray::fromStdString(req.target);
        for (const auto &[name, value] : req.params)
            r.query.append({QString::fromStdString(name), QString::fromStdString(value)});
        for (const auto &[name, value] : req.headers)
            if (!isPseudoHeader(name))
                r.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
        r.body = QByteArray::fromStdString(req.body);

        const Reply reply = pick(r);
        // Not releasable: release() ends stalls, while a delay ends early only when the server
        // stops.
        if (reply.delayMs > 0 && !pause(reply.delayMs, false)) {
            res.status = 503;
            return;
        }
        res.status = reply.status;
        std::string contentType = "application/octet-stream";
        for (const Header &h : reply.headers) {
            // The type is handed to httplib together with the body, not as a header of its own.
            if (h.first.compare("content-type", Qt::CaseInsensitive) == 0)
                contentType = h.second.toStdString();
            else
                res.set_header(h.first.toStdString(), h.second.toStdString());
        }
        // Shared because the content provider runs after this function has returned.
        const auto body = std::make_shared<std::string>(reply.body.toStdString());
        if (reply.stallAfter < 0 && reply.closeAfter < 0 && reply.dripMs <= 0) {
            res.set_content(*body, contentType);
            return;
        }
        // Kept across the provider's calls, so that one response stalls only once.
        const auto stalled = std::make_shared<bool>(false);
        // httplib calls this repeatedly until the announced size is written, and each call sends
        // one slice. With 10 bytes and a stall after 4, the first call sends bytes 0 to 3; the
        // second starts at offset 4, waits, then sends the other 6.
        res.set_content_provider(body->size(), contentType,
            [this, body, stalled, reply](size_t offset, size_t length, httplib::DataSink &sink) {
                size_t end = std::min(body->size(), offset + length);
                if (reply.dripMs > 0) {
                    // The first byte goes out without a wait, so 3 bytes take two pauses.
                    if (offset > 0 && !pause(reply.dripMs, false))
                        return false;
                    end = std::min(end, offset + 1);
                }
                // Comes before the stall, so a cut at or before the stall point drops the
                // connection without stalling. A limit at or past the body's length has no effect,
                // since no call starts there.
                if (reply.closeAfter >= 0) {
                    if (offset >= size_t(reply.closeAfter))
                        return false; // drops the connection mid-body
                    end = std::min(end, size_t(reply.closeAfter));
                }
                if (reply.stallAfter >= 0 && !*stalled) {
                    if (offset >= size_t(reply.stallAfter)) {
                        *stalled = true;
                        if (!pause(reply.stallMs, true))
                            return false;
                    } else {
                        end = std::min(end, size_t(reply.stallAfter));
                    }
                }
                return sink.write(body->data() + offset, end - offset);
            });
    }
};

FakeServer::FakeServer() : FakeServer(QStringLiteral("127.0.0.1"), 0) {}

FakeServer::FakeServer(const QString &address, quint16 port) : d(std::make_unique<State>())
{
    d->address = address;
    // One request per connection: a client's idle kept-alive connection would
    // otherwise hold up stop() for the keep-alive time.
    d->server.set_keep_alive_max_count(1);
    auto h = [this](const httplib::Request &req, httplib::Response &res) { d->serve(req, res); };
    const char *any = ".*";
    d->server.Get(any, h);
    d->server.Post(any, h);
    d->server.Put(any, h);
    d->server.Patch(any, h);
    d->server.Delete(any, h);
    d->server.Options(any, h);
    const std::string host = address.toStdString();
    // Binding happens before the thread starts, so the port is already known when the constructor
    // returns.
    if (port == 0)
        d->port = d->server.bind_to_any_port(host);
    else
        d->port = d->server.bind_to_port(host, port) ? port : 0;
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Returns only once the server is running, so a client can connect at once. A port of 0 after
    // a failed bind ends the loop, which would otherwise have nothing to wait for.
    while (!d->server.is_running() && d->port > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer()
{
    stop();
}

void FakeServer::stop()
{
    {
        std::lock_guard lock(d->mutex);
        // Set under the lock: a request between testing the condition and falling asleep would
        // otherwise miss the wake-up.
        d->stopping = true;
    }
    // Must precede the join, which would otherwise wait forever on an endless stall.
    d->wake.notify_all();
    d->server.stop();
    // Lets the destructor call this again after an explicit stop.
    if (d->thread.joinable())
        d->thread.join();
}

quint16 FakeServer::port() const
{
    return quint16(d->port);
}

QUrl FakeServer::url(const QString &path) const
{
    QString p = path.startsWith('/') ? path.mid(1) : path;
    // The path is filled in last, so a "%20" in it is not taken for a place marker.
    return QUrl(QString("http://%1:%2/%3").arg(d->address).arg(d->port).arg(p));
}

void FakeServer::reply(const QString &path, const Reply &reply)
{
    std::lock_guard lock(d->mutex);
    // Replaces an earlier standing reply; requests already being answered keep their own copy.
    d->standing[normalised(path)] = reply;
}

void FakeServer::replyOnce(const QString &path, const Reply &reply)
{
    std::lock_guard lock(d->mutex);
    d->once[normalised(path)].push_back(reply);
}

void FakeServer::setHandler(std::function<Reply(const Received &)> handler)
{
    std::lock_guard lock(d->mutex);
    d->handler = std::move(handler);
}

void FakeServer::release()
{
    {
        std::lock_guard lock(d->mutex);
        // Never reset, so later stalls pass straight through.
        d->released = true;
    }
    d->wake.notify_all();
}

QList<FakeServer::Received> FakeServer::received() const
{
    std::lock_guard lock(d->mutex);
    return d->log;
}

QList<FakeServer::Received> FakeServer::received(const QString &path) const
{
    const QString p = normalised(path);
    std::lock_guard lock(d->mutex);
    QList<Received> out;
    for (const Received &r : d->log)
        if (r.path == p)
            out.append(r);
    return out;
}

int FakeServer::count(const QString &path) const
{
    // Requests are logged before they are answered, so a count of 1 does not mean that the client
    // has its reply.
    return int(received(path).size());
}
