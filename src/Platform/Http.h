#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// HTTP over libcurl. Asynchronous work (Session) runs on one process-wide
// network thread driving a curl multi handle, and every completion runs on that
// thread, one at a time: keep them short and hand results on with Dispatch.
// Every session shares that thread's connections, at most kConnectionsPerHost
// to one host.
// Blocking exchanges (perform) run on the calling worker thread.
//
// Only http and https URLs are accepted. A request whose method, header name
// or header value could smuggle another header or request (CR, LF, NUL) is
// refused before anything is sent. No cookies, caches or credentials are kept.
namespace Http {

// Initialises libcurl. Call once at the top of main(), before any thread
// starts; every entry point below also makes sure of it.
void initialize();

using Header = QPair<QByteArray, QByteArray>;

// Which request waiting for a connection to its host gets the next free one:
// higher first, then in the order they were started.
enum class Priority { low, normal, high };

// Connections kept to one host at most, as browsers do; more requests to it
// wait for one of them.
inline constexpr int kConnectionsPerHost = 6;

struct Request {
    QByteArray method = "GET";
    QUrl url;
    QList<Header> headers; // sent in this order; an empty value is sent empty
    QByteArray body;       // sent whenever not empty
    // Inactivity time-out: connecting, or no byte moving either way, for this
    // long ends the request as timedOut (perform notices within a second).
    int timeoutMs = 60000;
    // Total time from the moment the request has its connection: past it the
    // request ends as timedOut, however steadily bytes still arrive.
    int deadlineMs = 10 * 60 * 1000;
    Priority priority = Priority::normal;
    // API calls set this to false: their headers must not follow a redirect
    // to another host. A 3xx answer is then the response.
    bool followRedirects = true;
    // The most body bytes this request may receive, counted after a
    // compressed answer is inflated: a larger announced or received body ends
    // the transfer as tooLarge. Each kind of request sets its own bound.
    qint64 maxBodyBytes = 64 * 1024 * 1024;
};

enum class Outcome {
    completed, // an HTTP response arrived whole (any status)
    failed,    // transport error: refused, reset, closed mid-body, bad TLS...
    timedOut,  // the inactivity time-out or the deadline passed
    cancelled, // the caller cancelled it
    refused,   // not sent: bad URL scheme, method or header
    tooLarge,  // the body passed Request::maxBodyBytes and was cut off
};

struct Response {
    Outcome outcome = Outcome::failed;
    int status = 0;         // of the final response; 0 when none arrived
    QList<Header> headers;  // of the final response, names lower-cased
    QByteArray body;        // data requests, completed only
    QString file;           // downloads, completed only: the body in a temporary file
    QString error;          // why it did not complete

    bool completed() const { return outcome == Outcome::completed; }
    // First value of a header (name matched case-insensitively), or empty.
    QByteArray header(const QByteArray &name) const;
};

using Completion = std::function<void(const Response &)>;

struct Transfer;
struct SessionState;

// Handle of one asynchronous request. Copies share the request; a default
// handle does nothing.
class Task {
public:
    Task() = default;
    // The completion still runs, with Outcome::cancelled, unless the request
    // had already ended. Safe from any thread, any number of times.
    void cancel() const;
    // Takes effect while the request still waits for a connection.
    void setPriority(Priority priority) const;

private:
    friend class Session;
    explicit Task(std::weak_ptr<Transfer> transfer) : m_transfer(std::move(transfer)) {}
    std::weak_ptr<Transfer> m_transfer;
};

class Session {
public:
    // downloadFolder receives the temporary files of downloads; choose one on
    // the file system of their final place so that moving them is a rename.
    // Empty: a private folder made for this process under the temp folder.
    explicit Session(const QString &downloadFolder = {});
    // Cancels every request still running and waits for their completions,
    // so none runs after this returns (except when destroyed on the network
    // thread itself, where it cannot wait).
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Starts at once; the completion runs exactly once, on the network thread,
    // never inside this call.
    Task start(const Request &request, Completion completion);

    // Like start, but the body goes to a new temporary file in the download
    // folder, handed over as Response::file only when it arrived whole (any
    // status). Move it away (rename) inside the completion to keep it: after
    // the completion returns, whatever is left at that path is removed. A
    // failed or cancelled download leaves no file behind.
    Task download(const Request &request, Completion completion);

    void cancelAll();

private:
    std::shared_ptr<SessionState> m_state;
};

// One blocking exchange on the calling thread (curl easy). Never call it on
// the GUI thread.
Response perform(const Request &request);

}
