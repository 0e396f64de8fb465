#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// A scripted HTTP server on an ephemeral 127.0.0.1 port, for tests.
//
//   FakeServer server;                                  // listening already
//   server.reply("/index.json", {200, "[]"});           // every request for it
//   server.replyOnce("/a.jpg", {404});                  // the next one only
//   server.reply("/b.jpg", FakeServer::Reply(200, bytes).withStall(100));
//   ... client asks server.url("index.json") ...
//   spinUntil([&] { return server.count("/index.json") == 1; });
//   server.received("/index.json")[0].header("x-install-id");
//
// Paths are matched exactly (query excluded); a leading "/" is optional in
// every argument. A path without a scripted reply gets the handler's answer,
// else 404. Any method is answered. Everything is thread-safe; requests are
// served concurrently. The destructor ends every delay and stall at once.
class FakeServer {
public:
    using Header = QPair<QByteArray, QByteArray>;

    struct Reply {
        Reply(int status = 200, QByteArray body = {}, QList<Header> headers = {})
            : status(status), body(std::move(body)), headers(std::move(headers)) {}
        Reply &withDelay(int ms) { delayMs = ms; return *this; }
        Reply &withStall(qsizetype afterBytes, int ms = -1) { stallAfter = afterBytes; stallMs = ms; return *this; }
        Reply &withClose(qsizetype afterBytes) { closeAfter = afterBytes; return *this; }
        Reply &withDrip(int everyMs) { dripMs = everyMs; return *this; }

        int status;
        QByteArray body;
        QList<Header> headers;   // "Content-Type" among them replaces application/octet-stream
        int delayMs = 0;         // wait this long before answering at all
        // Send this many body bytes, then stop sending: for stallMs, or until
        // release() or the server's end when stallMs is negative.
        qsizetype stallAfter = -1;
        int stallMs = -1;
        // Send this many body bytes (the Content-Length announces them all),
        // then drop the connection.
        qsizetype closeAfter = -1;
        // Send the body one byte at a time, this long apart: never idle, never done soon.
        int dripMs = 0;
    };

    struct Received {
        QByteArray method;
        QString path;            // decoded, without the query
        QByteArray target;       // as sent: path and query, still encoded
        QList<QPair<QString, QString>> query; // decoded, sorted by name
        QList<Header> headers;   // as sent, except that cpp-httplib drops empty values
        QByteArray body;

        QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
        bool hasHeader(const QByteArray &name) const;
        QString queryValue(const QString &name) const;
    };

    FakeServer();
    // At a given loopback address and port, for a client that cannot be told
    // the port; port() is 0 when that one is taken.
    FakeServer(const QString &address, quint16 port);
    ~FakeServer();
    // Stops serving and waits for every request being answered: after it no
    // handler runs, so one may use what dies before the server does.
    void stop();
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    quint16 port() const;
    // http://<address>:<port>/ followed by the path.
    QUrl url(const QString &path = {}) const;

    void reply(const QString &path, const Reply &reply);
    // Queued one-shot replies come first, in order, then the standing reply.
    void replyOnce(const QString &path, const Reply &reply);
    // Answers every path that has no scripted reply (runs on a server thread).
    void setHandler(std::function<Reply(const Received &)> handler);
    // Ends every stall in progress; later replies no longer stall.
    void release();

    QList<Received> received() const;
    QList<Received> received(const QString &path) const;
    int count(const QString &path) const;

private:
    struct State;
    std::unique_ptr<State> d;
};
