/*
 * Runs an HTTP client against a local fake server, both through asynchronous sessions and through
 * the blocking perform call. Most tests register replies first, build a request with get(), start
 * it with a Waiter's completion and spin in wait() until the response is stored from another
 * thread. They then compare the outcome, the body, files on disk and what the server recorded. A
 * Waiter has to outlive its request, because the completion keeps a bare pointer to it.
 */
#include "Platform/Http.h"
#include "support/FakeServer.h"
#include "support/Gzip.h"
#include "support/Spin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <optional>

namespace {

// Starts a request and waits for its completion; also checks where it ran.
struct Waiter {
    // Guards the two fields below, which the completion writes on another thread while the test
    // thread polls.
    std::mutex mutex;
    // Empty until the completion has run, so even a response with status 0 counts as arrived.
    std::optional<Http::Response> response;
    // Starts as true so that a completion that never ran also fails the check for the network
    // thread.
    bool onGuiThread = true;

    // The callable captures this waiter's address. It may also be called from inside another
    // lambda, as the download tests do, to record the response after their own work is finished.
    Http::Completion completion()
    {
        return [this](const Http::Response &r) {
            std::lock_guard lock(mutex);
            response = r;
            // Set under the same lock as the response, so whoever sees the response also sees this
            // flag.
            onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
    // Polls under the lock and returns a copy. If the response never comes the test is marked
    // failed, but it goes on with a default response instead of reading an empty optional.
    Http::Response wait()
    {
        EXPECT_TRUE(spinUntil([&] {
            std::lock_guard lock(mutex);
            return response.has_value();
        }));
        std::lock_guard lock(mutex);
        return response.value_or(Http::Response{});
    }
};

Http::Response fetch(const Http::Request &request)
{
    // Local to the call, so the wait below must see the completion before this session and its
    // waiter are destroyed.
    Http::Session session;
    Waiter w;
    session.start(request, w.completion());
    return w.wait();
}

// The long default keeps time-outs out of tests that are not about them; those that are pass a
// smaller value.
Http::Request get(const QUrl &url, int timeoutMs = 60000)
{
    Http::Request r;
    r.url = url;
    r.timeoutMs = timeoutMs;
    return r;
}

// Gives a URL nobody answers: the server picks its port, hands out the URL and is destroyed at the
// inner brace. The URL is declared outside that scope because it has to survive the server.
QUrl refusedPort()
{
    QUrl url;
    {
        FakeServer gone;
        url = gone.url("x");
    }
    return url;
}

} // namespace

TEST(Http, AnswersWithStatusBodyAndHeadersOnTheNetworkThread)
{
    FakeServer server;
    // Replies are registered with a leading slash and requested without one; both forms name the
    // same path.
    server.reply("/ok", {200, "hello", {{"Content-Type", "text/plain"}, {"X-Extra", "1"}}});
    server.reply("/missing", {404, "<html>nope</html>"});
    server.reply("/broken", {500, "oops"});

    struct Case { QString path; int status; QByteArray body; };
    for (const Case &c : {Case{"ok", 200, "hello"}, Case{"missing", 404, "<html>nope</html>"}, Case{"broken", 500, "oops"}}) {
        Http::Session session;
        Waiter w;
        session.start(get(server.url(c.path)), w.completion());
        const Http::Response r = w.wait();
        // A 404 or a 500 is still a completed request: the outcome tells whether an answer
        // arrived, the status what it said.
        EXPECT_EQ(r.outcome, Http::Outcome::completed) << c.path.toStdString();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        // Read without the lock, since wait() has already seen the response written in the same
        // critical section.
        EXPECT_FALSE(w.onGuiThread);
    }
    const Http::Response r = fetch(get(server.url("ok")));
    // Header lookup ignores case: the server sent X-Extra.
    EXPECT_EQ(r.header("x-extra"), "1");
    EXPECT_EQ(r.header("Content-Type"), "text/plain");
}

TEST(Http, SendsMethodHeadersAndBodyAsGiven)
{
    FakeServer server;
    server.reply("/v1/events", {200, "{}"});
    Http::Request r;
    r.method = "POST";
    r.url = server.url("v1/events?q=a%20b&limit=60");
    r.headers = {{"Content-Type", "application/json"}, {"x-install-id", "abc"}, {"x-app-key", ""}};
    r.body = "[{\"a\":1}]";
    r.followRedirects = false;
    // The same request goes once through a session and once through the blocking call, which is
    // why two arrivals are expected below.
    for (const bool blocking : {false, true}) {
        const Http::Response answer = blocking ? Http::perform(r) : fetch(r);
        EXPECT_EQ(answer.status, 200);
    }
    const auto got = server.received("v1/events");
    ASSERT_EQ(got.size(), 2);
    for (const auto &g : got) {
        EXPECT_EQ(g.method, "POST");
        EXPECT_EQ(g.body, r.body);
        EXPECT_EQ(g.header("content-type"), "application/json");
        EXPECT_EQ(g.header("x-install-id"), "abc");
        // An Expect header would make the sender wait for an interim answer before the body.
        EXPECT_FALSE(g.hasHeader("expect"));
        // The decoded value has a space while the raw target below keeps %20, so the URL reaches
        // the server without being re-encoded.
        EXPECT_EQ(g.queryValue("q"), "a b");
        EXPECT_EQ(g.target, "/v1/events?q=a%20b&limit=60");
    }

    // DELETE without a body, and a GET adds no form content type.
    Http::Request del;
    del.method = "DELETE";
    del.url = server.url("v1/import/data");
    Http::perform(del);
    fetch(get(server.url("plain")));
    // value(0) gives a default record when the list is empty, so a request that never arrived
    // fails this comparison instead of reading out of bounds.
    EXPECT_EQ(server.received("v1/import/data").value(0).method, "DELETE");
    EXPECT_FALSE(server.received("v1/import/data").value(0).hasHeader("content-type"));
    EXPECT_FALSE(server.received("plain").value(0).hasHeader("content-type"));
}

// cpp-httplib drops headers with empty values, so this one reads the raw request.
TEST(Http, SendsAnEmptyHeaderValueEmpty)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so the port stays 0 and the system picks a free one; getsockname reads it
    // back after the bind.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), len), 0);
    // Listening begins before the thread starts, so a connection made before accept is reached
    // simply queues.
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
    std::string raw;
    std::thread peer([&] {
        const int c = ::accept(listener, nullptr, nullptr);
        char buf[4096];
        // TCP may deliver the header block in pieces, so reading goes on until the blank line that
        // ends it.
        while (raw.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(c, buf, sizeof buf);
            // End of stream or an error ends the loop too, otherwise it would spin without
            // progress.
            if (n <= 0)
                break;
            raw.append(buf, size_t(n));
        }
        // An announced length of zero lets the client finish without waiting for a body; the write
        // leaves out the literal's closing NUL.
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::write(c, answer, sizeof answer - 1);
        ::close(c);
    });
    // The port is stored in network byte order and has to be converted before it is printed.
    Http::Request r = get(QUrl(QString("http://127.0.0.1:%1/v1/search").arg(ntohs(addr.sin_port))));
    r.headers = {{"x-app-key", ""}, {"x-install-id", "abc"}};
    EXPECT_EQ(Http::perform(r).status, 200);
    // The join must come before raw is examined, because the peer thread writes it without a lock.
    peer.join();
    ::close(listener);
    // The leading line break ties the match to the start of a header line, the trailing one shows
    // that nothing follows the colon, not even a space.
    EXPECT_NE(raw.find("\r\nx-app-key:\r\n"), std::string::npos) << raw;
    // Headers go out in the order they were given.
    EXPECT_LT(raw.find("x-app-key"), raw.find("x-install-id"));
}

TEST(Http, RefusesUnsafeRequestsWithoutSendingThem)
{
    FakeServer server;
    struct Case { const char *name; QUrl url; Http::Header header; QByteArray method; };
    // The NUL case passes its length of 3 explicitly; without it the array would end at the NUL
    // and hold just "a".
    const Case cases[] = {
        {"CR in value", server.url("a"), {"X-Collection", "a\rInjected: 1"}, "GET"},
        {"LF in value", server.url("a"), {"X-File", "a\nInjected: 1"}, "GET"},
        {"NUL in value", server.url("a"), {"X-File", QByteArray("a\0b", 3)}, "GET"},
        {"bad name", server.url("a"), {"X Bad", "1"}, "GET"},
        {"bad method", server.url("a"), {"X-Ok", "1"}, "GET /b HTTP/1.1\r\n"},
        {"file scheme", QUrl("file:///etc/passwd"), {"X-Ok", "1"}, "GET"},
        {"ftp scheme", QUrl("ftp://127.0.0.1/x"), {"X-Ok", "1"}, "GET"},
    };
    for (const Case &c : cases) {
        Http::Request r = get(c.url);
        r.method = c.method;
        r.headers = {c.header};
        EXPECT_EQ(Http::perform(r).outcome, Http::Outcome::refused) << c.name;
        Http::Session session;
        Waiter w;
        // The refusal also arrives through the completion, like any other outcome. Using download
        // here lets the empty file name be checked as well.
        session.download(r, w.completion());
        const Http::Response async = w.wait();
        EXPECT_EQ(async.outcome, Http::Outcome::refused) << c.name;
        EXPECT_FALSE(async.error.isEmpty());
        EXPECT_TRUE(async.file.isEmpty());
    }
    // Called without a path, this covers requests to any path, so one case slipping through would
    // show here.
    EXPECT_TRUE(server.received().isEmpty());
}

TEST(Http, TellsTimeOutFromCancel)
{
    FakeServer server;
    server.reply("/slow", FakeServer::Reply(200, "late").withDelay(4000));
    server.reply("/stall", FakeServer::Reply(200, QByteArray(1000, 'x')).withStall(10));

    // No answer at all, then a body that stops: both time out.
    EXPECT_EQ(fetch(get(server.url("slow"), 1000)).outcome, Http::Outcome::timedOut);
    // Whatever part of the body had arrived is dropped on a time-out, so callers never mistake a
    // fragment for an answer.
    const Http::Response stalled = fetch(get(server.url("stall"), 1000));
    EXPECT_EQ(stalled.outcome, Http::Outcome::timedOut);
    EXPECT_TRUE(stalled.body.isEmpty());
    EXPECT_EQ(Http::perform(get(server.url("slow"), 1000)).outcome, Http::Outcome::timedOut);

    // The caller's cancel is its own outcome, also mid-body: wait for this
    // request's own arrival (the timed-out one above was counted already).
    Http::Session session;
    Waiter w;
    // Read before the request starts, so its arrival cannot be missed. With one earlier stall
    // counted, the wait below is for the second.
    const int before = server.count("stall");
    // Uses the default time-out of 60000, so the cancel is what ends this request.
    Http::Task task = session.start(get(server.url("stall")), w.completion());
    ASSERT_TRUE(spinUntil([&] { return server.count("stall") == before + 1; }));
    task.cancel();
    const Http::Response r = w.wait();
    EXPECT_EQ(r.outcome, Http::Outcome::cancelled);
    EXPECT_TRUE(r.body.isEmpty());
    task.cancel(); // after the end: nothing
}

TEST(Http, CancelledBeforeItStartsAndCancelAll)
{
    FakeServer server;
    server.reply("/first", FakeServer::Reply(200, "abcdef").withStall(2));
    server.reply("/second", FakeServer::Reply(200, "abcdef").withStall(2));
    Http::Session session;
    Waiter first, second;
    Http::Task t = session.start(get(server.url("first")), first.completion());
    // The cancel follows at once, so the result must be the same whether or not the network thread
    // had already taken up the request.
    t.cancel();
    // The returned task is discarded, which does not cancel the request: it still reaches the
    // server.
    session.start(get(server.url("second")), second.completion());
    EXPECT_EQ(first.wait().outcome, Http::Outcome::cancelled);
    // Makes sure the request is under way, so that cancelAll is tested on a running transfer.
    ASSERT_TRUE(spinUntil([&] { return server.count("second") == 1; }));
    session.cancelAll();
    EXPECT_EQ(second.wait().outcome, Http::Outcome::cancelled);
}

TEST(Http, DestroyingTheSessionEndsItsRequestsFirst)
{
    FakeServer server;
    server.reply("/stall", FakeServer::Reply(200, "abcdef").withStall(2));
    // Atomic because the completions run on another thread, and declared outside the scope because
    // they still run while the session is being destroyed.
    std::atomic<int> ran{0};
    {
        Http::Session session;
        for (int i = 0; i < 3; ++i)
            session.start(get(server.url("stall")), [&](const Http::Response &r) {
                EXPECT_EQ(r.outcome, Http::Outcome::cancelled);
                ++ran;
            });
    }
    // Checked without polling: the session's destructor may return only after all three
    // completions have run.
    EXPECT_EQ(ran, 3);
}

TEST(Http, TransportFailuresCarryNoBody)
{
    FakeServer server;
    // The connection closes part-way through the 5000 bytes, so a good status line alone does not
    // make the response completed.
    server.reply("/cut", FakeServer::Reply(200, QByteArray(5000, 'y')).withClose(100));
    const Http::Response cut = fetch(get(server.url("cut")));
    EXPECT_EQ(cut.outcome, Http::Outcome::failed);
    EXPECT_TRUE(cut.body.isEmpty());
    EXPECT_FALSE(cut.error.isEmpty());

    for (const bool blocking : {false, true}) {
        const Http::Response refused = blocking ? Http::perform(get(refusedPort())) : fetch(get(refusedPort()));
        EXPECT_EQ(refused.outcome, Http::Outcome::failed);
        // No status line was ever received, so the status keeps its zero.
        EXPECT_EQ(refused.status, 0);
        EXPECT_FALSE(refused.error.isEmpty());
    }
}

TEST(Http, DownloadsGoToATemporaryFileMovedOnlyWhenWhole)
{
    FakeServer server;
    const QByteArray image(300000, 'z');
    server.reply("/full/cat.jpg", {200, image});
    server.reply("/full/cut.jpg", FakeServer::Reply(200, image).withClose(1000));
    QTemporaryDir dir;
    const QString folder = dir.path() + "/tmp";
    QDir().mkpath(folder);
    const QString target = dir.path() + "/cat.jpg";
    // Downloads of this session are written into the given folder, which lets the test watch for
    // leftovers there.
    Http::Session session(folder);

    Waiter kept;
    // The file has to be moved inside the completion, as a file left in place is removed
    // afterwards. The waiter is told last, so the target is in place before the test thread opens
    // it.
    session.download(get(server.url("full/cat.jpg")), [&](const Http::Response &r) {
        // Both conditions are needed: an error page also counts as completed and would otherwise
        // be saved as the image.
        if (r.completed() && r.status == 200)
            QFile::rename(r.file, target);
        kept.completion()(r);
    });
    const Http::Response r = kept.wait();
    EXPECT_EQ(r.outcome, Http::Outcome::completed);
    // The response still names the temporary path, although the file has been moved away by now.
    EXPECT_TRUE(r.file.startsWith(folder));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), image);

    // A download left where it was, or cut off, leaves nothing behind.
    Waiter left, cut;
    session.download(get(server.url("full/cat.jpg")), left.completion());
    session.download(get(server.url("full/cut.jpg")), cut.completion());
    EXPECT_EQ(left.wait().outcome, Http::Outcome::completed);
    const Http::Response c = cut.wait();
    EXPECT_EQ(c.outcome, Http::Outcome::failed);
    EXPECT_TRUE(c.file.isEmpty());
    // Polled, since the removal may come after the completion has been seen. Hidden files are
    // listed too, as a temporary name could start with a dot.
    EXPECT_TRUE(spinUntil([&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty(); }));

    // Cancelled mid-body: no file either.
    server.reply("/full/stall.jpg", FakeServer::Reply(200, image).withStall(5000));
    Waiter stalled;
    Http::Task t = session.download(get(server.url("full/stall.jpg")), stalled.completion());
    ASSERT_TRUE(spinUntil([&] { return server.count("full/stall.jpg") == 1; }));
    // A partial file must exist before the cancel, or the empty folder below would prove nothing.
    ASSERT_FALSE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    t.cancel();
    EXPECT_EQ(stalled.wait().outcome, Http::Outcome::cancelled);
    // Not polled, unlike above: the partial file of a cancelled download has to be gone before its
    // completion runs.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Every way of receiving stops at the request's bound: the whole body when it
// is announced, the inflated size of a compressed one as it arrives.
TEST(Http, BodiesStopAtTheirBoundInflatedSizeIncluded)
{
    FakeServer server;
    // The line has 38 bytes, so the text has 38000: a bound of 38000 lets it through and 37999
    // does not.
    const QByteArray text = QByteArray("a catalogue line that compresses well\n").repeated(1000);
    server.reply("/big", {200, text});
    server.reply("/gzip", {200, gzipRepeated(text, 1), {{"Content-Encoding", "gzip"}}});
    // 64 MiB of zeros in about 64 KB.
    const QByteArray bomb = gzipRepeated(QByteArray(1 << 16, '\0'), 1024);
    // Keeps the compressed size below the 1048576 bytes allowed in the bomb case, so that only
    // counting inflated bytes can stop it.
    ASSERT_LT(bomb.size(), 100000);
    server.reply("/bomb", {200, bomb, {{"Content-Encoding", "gzip"}}});
    QTemporaryDir dir;
    Http::Session session(dir.path());

    enum class Way { data, download, blocking };
    // Brings the three ways of receiving to one shape, so the same checks fit all of them. For a
    // download the body is read back from the file.
    const auto receive = [&](const QString &path, qint64 bound, Way way) {
        Http::Request r = get(server.url(path));
        r.maxBodyBytes = bound;
        if (way == Way::blocking)
            return Http::perform(r);
        Waiter w;
        if (way == Way::data)
            session.start(r, w.completion());
        else
            session.download(r, [&](const Http::Response &response) {
                // The response is const, so the file's content goes into a copy. The reading
                // happens here because the file does not outlast the completion. With no file the
                // open fails and the body stays empty.
                Http::Response kept = response;
                QFile file(response.file);
                if (file.open(QIODevice::ReadOnly))
                    kept.body = file.readAll();
                w.completion()(kept);
            });
        return w.wait();
    };
    struct Case { QString path; qint64 bound; bool whole; };
    const Case cases[] = {
        {"big", text.size(), true},
        {"big", text.size() - 1, false},
        {"gzip", text.size(), true},
        {"gzip", text.size() - 1, false}, // its compressed form is far smaller than the bound
        {"bomb", 1 << 20, false},
    };
    for (const Case &c : cases) {
        for (const Way way : {Way::data, Way::download, Way::blocking}) {
            // The assertions are shared by fifteen combinations; this names the failing one.
            SCOPED_TRACE(testing::Message() << c.path.toStdString() << " bound " << c.bound << " way " << int(way));
            const Http::Response r = receive(c.path, c.bound, way);
            if (c.whole) {
                EXPECT_EQ(r.outcome, Http::Outcome::completed);
                EXPECT_EQ(r.body, text);
            } else {
                EXPECT_EQ(r.outcome, Http::Outcome::tooLarge);
                EXPECT_TRUE(r.body.isEmpty());
                EXPECT_TRUE(r.file.isEmpty());
                // The message states the bound that was exceeded.
                EXPECT_TRUE(r.error.contains(QString::number(c.bound))) << r.error.toStdString();
            }
        }
    }
    EXPECT_TRUE(spinUntil([&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty(); }));
}

TEST(Http, FollowsRedirectsOnlyWhenAsked)
{
    FakeServer server;
    server.reply("/old", {302, "", {{"Location", "/new"}}});
    server.reply("/new", {200, "moved"});
    Http::Request r = get(server.url("old"));
    r.headers = {{"x-app-key", "secret"}};
    r.followRedirects = false;
    // With following switched off, a 302 is an ordinary answer whose Location header the caller
    // can read.
    const Http::Response stay = Http::perform(r);
    EXPECT_EQ(stay.status, 302);
    EXPECT_EQ(stay.header("location"), "/new");
    EXPECT_EQ(server.count("new"), 0);

    r.followRedirects = true;
    // The response is that of the final target, with its status and body, not that of the 302.
    const Http::Response follow = fetch(r);
    EXPECT_EQ(follow.status, 200);
    EXPECT_EQ(follow.body, "moved");
    EXPECT_EQ(server.count("new"), 1);
}

TEST(Http, FakeServerQueuesOneShotRepliesBeforeTheStandingOne)
{
    FakeServer server;
    // The expected sequence for this path is 404, 500, then 200 for each further request: the
    // queue is used up in order before the standing reply takes over.
    server.replyOnce("a", {404});
    server.replyOnce("a", {500});
    server.reply("a", {200, "fine"});
    // Answers paths that have no reply of their own. Were it asked for "a" as well, the status
    // there would be 201 instead of 200.
    server.setHandler([](const FakeServer::Received &r) { return FakeServer::Reply{201, r.path.toUtf8()}; });
    EXPECT_EQ(Http::perform(get(server.url("a"))).status, 404);
    EXPECT_EQ(Http::perform(get(server.url("a"))).status, 500);
    EXPECT_EQ(Http::perform(get(server.url("a"))).status, 200);
    EXPECT_EQ(Http::perform(get(server.url("a"))).status, 200);
    const Http::Response other = Http::perform(get(server.url("elsewhere")));
    EXPECT_EQ(other.status, 201);
    EXPECT_EQ(other.body, "/elsewhere");

    // A stall that is released goes on to the end.
    server.reply("s", FakeServer::Reply(200, "0123456789").withStall(4));
    Http::Session session;
    Waiter w;
    session.start(get(server.url("s")), w.completion());
    ASSERT_TRUE(spinUntil([&] { return server.count("s") == 1; }));
    server.release();
    const Http::Response r = w.wait();
    EXPECT_EQ(r.body, "0123456789");
}

// A server that never goes idle still cannot hold a request past its deadline.
TEST(Http, ADeadlineEndsARequestThatNeverGoesIdle)
{
    FakeServer server;
    server.reply("/drip", FakeServer::Reply(200, QByteArray(100000, 'd')).withDrip(20));
    QTemporaryDir dir;
    Http::Session session(dir.path());
    Http::Request r = get(server.url("drip"), 10000);
    // The time-out of 10000 is far longer than this, and the steady drip keeps the connection
    // active, so the deadline is what ends the request.
    r.deadlineMs = 300;
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        Waiter w;
        if (way == 0)
            session.start(r, w.completion());
        else if (way == 1)
            session.download(r, w.completion());
        // The waiter is left alone for the blocking call, since no completion would ever fill it.
        const Http::Response response = way == 2 ? Http::perform(r) : w.wait();
        EXPECT_EQ(response.outcome, Http::Outcome::timedOut);
        EXPECT_TRUE(response.body.isEmpty());
        EXPECT_TRUE(response.file.isEmpty());
        // The text names the deadline, which tells this ending from an idle time-out with the same
        // outcome.
        EXPECT_TRUE(response.error.contains("longer than 300 ms")) << response.error.toStdString();
    }
}

// Six connections to a host at most; a freed one goes to the most urgent
// waiting request, and another host is not held back meanwhile.
TEST(Http, ConnectionsToOneHostAreCappedAndGoToTheMostUrgentFirst)
{
    FakeServer server;
    // A request with ?gate=N is answered once more than N gates are open.
    struct Gate {
        std::mutex mutex;
        std::condition_variable wake;
        int opened = 0;
        void open(int n)
        {
            {
                std::lock_guard lock(mutex);
                opened = n;
            }
            // Wakes every handler, since they wait for different gates and each has to test its
            // own number.
            wake.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    server.setHandler([gate](const FakeServer::Received &r) {
        const int n = r.queryValue("gate").toInt();
        std::unique_lock lock(gate->mutex);
        // With opened at 0, gate -1 passes at once, gate 0 needs opened to be 1, and gate 100
        // stays shut until the final 1000.
        gate->wake.wait(lock, [&] { return gate->opened > n; });
        return FakeServer::Reply{200, r.path.toUtf8()};
    });
    // Declared after the server and so destroyed before it, also when an ASSERT leaves the test
    // early. Handlers still waiting at a gate would otherwise block the server's end.
    struct Opener {
        std::shared_ptr<Gate> gate;
        ~Opener() { gate->open(1000); } // before the server waits for its handlers
    } const opener{gate};
    const auto gated = [&](const QString &path, int n) {
        QUrl url = server.url(path);
        url.setQuery(QString("gate=%1").arg(n));
        return get(url);
    };
    const auto paths = [&] {
        QStringList out;
        for (const FakeServer::Received &r : server.received())
            out.append(r.path);
        return out;
    };

    Http::Session session;
    // Built at its full size, because a waiter holds a mutex and can be neither copied nor moved,
    // and the completions keep its address.
    std::deque<Waiter> held(Http::kConnectionsPerHost);
    for (int i = 0; i < Http::kConnectionsPerHost; ++i)
        session.start(gated("held", i), held[size_t(i)].completion());
    // Every slot must be taken before the next requests start, or they would be sent at once and
    // no priority would be seen.
    ASSERT_TRUE(spinUntil([&] { return paths().size() == Http::kConnectionsPerHost; }));

    Waiter low, normal, raised, elsewhere;
    Http::Request r = gated("low", 100);
    r.priority = Http::Priority::low;
    session.start(r, low.completion());
    session.start(gated("normal", 100), normal.completion());
    // Only the URL changes, so this request starts with low priority and is raised after it was
    // queued.
    r.url = gated("raised", 100).url;
    session.start(r, raised.completion()).setPriority(Http::Priority::high);
    Http::Request other = gated("elsewhere", -1);
    // Reaches the same server under another host name, so the cap goes by name and this request
    // need not wait.
    other.url.setHost("localhost");
    session.start(other, elsewhere.completion());
    EXPECT_EQ(elsewhere.wait().status, 200);
    // The predicate is never true, so this waits its full time, giving a request wrongly let past
    // the cap a chance to show up.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(paths().size(), Http::kConnectionsPerHost + 1);

    // Each round opens one more gate: at 1, only held request 0 ends and frees one slot. Freeing
    // slots singly makes the arrival order show the choice made each time.
    for (int freed = 1; freed <= 3; ++freed) {
        gate->open(freed);
        held[size_t(freed - 1)].wait();
        ASSERT_TRUE(spinUntil([&] { return paths().size() == Http::kConnectionsPerHost + 1 + freed; }));
    }
    // Skips the held requests and "elsewhere". The remaining three were started as low, normal,
    // raised, and arrive by priority instead.
    EXPECT_EQ(paths().mid(Http::kConnectionsPerHost + 1), (QStringList{"/raised", "/normal", "/low"}));
    gate->open(1000);
    EXPECT_EQ(raised.wait().body, "/raised");
    EXPECT_EQ(normal.wait().body, "/normal");
    EXPECT_EQ(low.wait().body, "/low");
    for (Waiter &w : held)
        w.wait(); // none may end after its waiter is gone
}
