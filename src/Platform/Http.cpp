#include "Platform/Http.h"

#include "Platform/InfoData.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace Http {

void initialize()
{
    // curl's global set-up must come before other curl calls; threads that race here wait until it
    // is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray Response::header(const QByteArray &name) const
{
    // onHeader stores names in lower case, so only the wanted name is lowered here. Of repeated
    // headers the first one is returned.
    const QByteArray lower = name.toLower();
    for (const Header &h : headers)
        if (h.first == lower)
            return h.second;
    return {};
}

namespace {

bool isToken(const QByteArray &s)
{
    if (s.isEmpty())
        return false;
    for (char c : s) {
        // strchr also finds the terminating zero of its list, so c is tested first; otherwise a
        // zero byte would count as a token character.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || (c && std::strchr("!#$%&'*+-.^_`|~", c));
        if (!ok)
            return false;
    }
    return true;
}

// Why the request must not be sent, or empty when it may.
QString refusalOf(const Request &r)
{
    const QString scheme = r.url.scheme().toLower();
    if (!r.url.isValid() || (scheme != "http" && scheme != "https") || r.url.host().isEmpty())
        return "unsupported URL";
    if (!isToken(r.method))
        return "invalid method";
    for (const Header &h : r.headers) {
        if (!isToken(h.first))
            return "invalid header name";
        // A line break would end the header line early, and a zero byte would cut the value short,
        // since curl takes C strings.
        if (h.second.contains('\r') || h.second.contains('\n') || h.second.contains('\0'))
            return "invalid header value";
    }
    return {};
}

QString privateDownloadFolder()
{
    // Static because the exit handler is a plain function without captures and still needs the
    // path.
    static QByteArray made;
    static const QString folder = [] {
        // mkdtemp replaces the X's in place and makes the folder accessible to this user only.
        QByteArray tmpl = QFile::encodeName(QDir::tempPath() + "/quodlin-http-XXXXXX");
        if (!mkdtemp(tmpl.data()))
            return QString();
        made = tmpl;
        std::atexit([] { ::rmdir(made.constData()); }); // only when empty: never under a running download
        return QFile::decodeName(tmpl);
    }();
    return folder;
}

} // namespace

// One easy handle and everything it fills in.
struct Exchange {
    Request request;
    Response response;
    QString refusal;
    CURL *easy = nullptr;
    curl_slist *headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    int fd = -1;            // downloads: the temporary file
    QString tempPath;
    // Inactivity: curl's own low-speed check averages over several seconds,
    // so a stall right after some bytes would outlive the time-out.
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    curl_off_t seenDown = 0, seenUp = 0;
    bool idleTimedOut = false;
    qint64 bodyBytes = 0; // as handed to us, inflated
    bool tooLarge = false;

    explicit Exchange(const Request &r) : request(r), refusal(refusalOf(r)) {}
    // The easy handle goes first, because it still points at the header list.
    ~Exchange()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
        discardFile();
    }
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

    // May run again at no cost: a closed descriptor is -1 and a removed path is empty. finish
    // calls it for failed downloads and the destructor for whatever is left.
    void discardFile()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!tempPath.isEmpty())
            ::unlink(QFile::encodeName(tempPath).constData());
        tempPath.clear();
    }

    bool openTempFile(const QString &folder)
    {
        QByteArray tmpl = QFile::encodeName(folder + "/.download-XXXXXX");
        // An empty folder is what privateDownloadFolder returns on failure. It counts as a failure
        // here too, as the template would otherwise name a file in the root directory.
        fd = folder.isEmpty() ? -1 : mkstemp(tmpl.data());
        if (fd < 0) {
            refusal = "could not create a temporary file for the download";
            return false;
        }
        tempPath = QFile::decodeName(tmpl);
        return true;
    }

    // Time until the transfer counts as stalled; zero or less means it has. With a time-out of
    // 30000 ms and 12000 ms of silence, 18000 are left. A time-out of 0 or less is taken as 1 ms.
    std::chrono::milliseconds idleLeft() const
    {
        const auto idle = std::chrono::steady_clock::now() - lastActivity;
        return std::chrono::milliseconds(std::max(1, request.timeoutMs))
            - std::chrono::duration_cast<std::chrono::milliseconds>(idle);
    }

    // curl passes running totals, so any difference from the last ones means bytes moved and
    // restarts the clock. A non-zero return aborts the transfer; idleTimedOut then tells finish
    // that this was a time-out and not another failure. In perform this is the check for stalls,
    // as the network loop's own check does not run there.
    static int onProgress(void *self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
    {
        auto *x = static_cast<Exchange *>(self);
        if (down != x->seenDown || up != x->seenUp) {
            x->seenDown = down;
            x->seenUp = up;
            x->lastActivity = std::chrono::steady_clock::now();
        } else if (x->idleLeft().count() <= 0) {
            x->idleTimedOut = true;
            return 1;
        }
        return 0;
    }

    static size_t onHeader(char *data, size_t size, size_t n, void *self)
    {
        auto *x = static_cast<Exchange *>(self);
        x->lastActivity = std::chrono::steady_clock::now();
        const QByteArray line = QByteArray(data, qsizetype(size * n)).trimmed();
        if (line.startsWith("HTTP/")) {
            x->response.headers.clear(); // a new response: a redirect or a 1xx went before
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            x->response.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        }
        // Any other count would make curl abort the transfer.
        return size * n;
    }

    // A plain answer that announces more than the bound is refused before
    // its first byte is kept; a compressed one is measured as it inflates.
    bool announcesTooMuch() const
    {
        // Stays at -1 or is set to it when the length is unknown; such an answer is then bounded
        // by the byte count in onData.
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length > request.maxBodyBytes && response.header("content-encoding").isEmpty();
    }

    static size_t onData(char *data, size_t size, size_t n, void *self)
    {
        auto *x = static_cast<Exchange *>(self);
        x->lastActivity = std::chrono::steady_clock::now();
        const size_t total = size * n;
        // Compares with the room left instead of adding up, so the sum cannot overflow. With a
        // bound of 100 and 80 bytes received, a chunk of 20 fits and one of 21 is refused whole.
        if ((x->bodyBytes == 0 && x->announcesTooMuch()) || qint64(total) > x->request.maxBodyBytes - x->bodyBytes) {
            x->tooLarge = true;
            return 0; // aborts the transfer with a write error
        }
        x->bodyBytes += qint64(total);
        if (x->fd < 0) {
            x->response.body.append(data, qsizetype(total));
            return total;
        }
        size_t done = 0;
        // write may take only part of the chunk: after 600 of 1000 bytes the next round goes on at
        // offset 600. A signal that interrupts it before any byte is written just means another
        // try.
        while (done < total) {
            const ssize_t w = ::write(x->fd, data + done, total - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return 0; // aborts the transfer with a write error
            done += size_t(w);
        }
        return total;
    }

    // Builds the easy handle. False leaves a refusal.
    bool setUp()
    {
        if (!refusal.isEmpty())
            return false;
        easy = curl_easy_init();
        if (!easy) {
            refusal = "could not create a request";
            return false;
        }
        const Request &r = request;
        curl_easy_setopt(easy, CURLOPT_URL, r.url.toEncoded().constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        // The version the program was built with (curl copies the text).
        curl_easy_setopt(easy, CURLOPT_USERAGENT, (std::string("Quodlin/") + InfoData::version).c_str());
        const long timeoutMs = std::max(1, r.timeoutMs);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        // Counted by curl from the moment the handle is sent on its way.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(std::max(1, r.deadlineMs)));
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Exchange::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);

        const QByteArray method = r.method.toUpper();
        if (method == "HEAD")
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        else if (method == "GET" && r.body.isEmpty())
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        else if (method != "POST" || !r.body.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
        if (!r.body.isEmpty() || method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.constData());
        }

        bool contentType = false;
        for (const Header &h : r.headers) {
            contentType = contentType || h.first.compare("content-type", Qt::CaseInsensitive) == 0;
            // "Name;" is curl's way of sending a header with an empty value.
            const QByteArray line = h.second.isEmpty() ? h.first + ';' : h.first + ": " + h.second;
            headerList = curl_slist_append(headerList, line.constData());
        }
        headerList = curl_slist_append(headerList, "Expect:");
        if (!contentType)
            headerList = curl_slist_append(headerList, "Content-Type:"); // no implicit form type
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        return true;
    }

    void finish(CURLcode code, bool cancelled)
    {
        long status = 0;
        if (easy)
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = int(status);
        if (!refusal.isEmpty()) {
            response.outcome = Outcome::refused;
            response.error = refusal;
        } else if (cancelled) {
            response.outcome = Outcome::cancelled;
            response.error = "cancelled";
        } else if (tooLarge) {
            response.outcome = Outcome::tooLarge;
            response.error = QString("the answer is larger than %1 bytes").arg(request.maxBodyBytes);
        } else if (code == CURLE_OK) {
            response.outcome = Outcome::completed;
        } else if (idleTimedOut || code == CURLE_OPERATION_TIMEDOUT) {
            response.outcome = Outcome::timedOut;
            // curl's own time-outs: connecting, or the deadline once connected.
            curl_off_t connected = 0;
            if (easy)
                curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
            response.error = !idleTimedOut && connected > 0
                ? QString("the request took longer than %1 ms").arg(request.deadlineMs)
                : QString("the request timed out");
        } else {
            response.outcome = Outcome::failed;
            response.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        }
        if (!response.completed())
            response.body.clear();
        if (fd >= 0) {
            const bool closed = ::close(fd) == 0;
            fd = -1;
            if (response.completed() && closed) {
                response.file = tempPath;
                tempPath.clear(); // now the completion's; whatever it leaves is removed after it
            } else {
                discardFile();
            }
        }
    }
};

// Shared by a Session and its transfers, so a completion may destroy the Session on the network
// thread while complete still needs the mutex and the list.
struct SessionState {
    QString downloadFolder;
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<std::shared_ptr<Transfer>> live;
};

struct Transfer : Exchange {
    Completion completion;
    std::shared_ptr<SessionState> session;
    std::atomic<bool> cancelRequested{false};
    std::atomic<Priority> priority;
    QString host; // what the connection cap counts by

    Transfer(const Request &r, Completion c, std::shared_ptr<SessionState> s)
        : Exchange(r), completion(std::move(c)), session(std::move(s)), priority(r.priority),
          host(r.url.scheme().toLower() + "://" + r.url.host().toLower() + ':'
               + QString::number(r.url.port(r.url.scheme().toLower() == "https" ? 443 : 80)))
    {
    }
};

namespace {

// The one network thread: a curl multi handle and the transfers it drives.
class Network {
public:
    static Network &instance()
    {
        static Network *network = new Network; // lives as long as the process
        return *network;
    }

    void add(std::shared_ptr<Transfer> t)
    {
        {
            std::lock_guard lock(m_mutex);
            m_adds.push_back(std::move(t));
        }
        // Ends the loop's poll so the new entry is seen at once. A wake-up that comes just before
        // the poll is not lost: the poll then returns immediately.
        curl_multi_wakeup(m_multi);
    }

    void cancel(std::shared_ptr<Transfer> t)
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancels.push_back(std::move(t));
        }
        curl_multi_wakeup(m_multi);
    }

    bool onThread() const { return std::this_thread::get_id() == m_threadId; }

private:
    Network()
    {
        initialize();
        m_multi = curl_multi_init();
        std::thread thread([this] { run(); });
        m_threadId = thread.get_id();
        thread.detach();
    }

    void run()
    {
        for (;;) {
            std::vector<std::shared_ptr<Transfer>> adds, cancels;
            {
                std::lock_guard lock(m_mutex);
                adds.swap(m_adds);
                cancels.swap(m_cancels);
            }
            for (auto &t : adds) {
                if (!t->easy || t->cancelRequested)
                    complete(t, CURLE_OK, t->cancelRequested);
                else
                    m_waiting.push_back(t);
            }
            for (auto &t : cancels) {
                if (auto waiting = std::find(m_waiting.begin(), m_waiting.end(), t); waiting != m_waiting.end()) {
                    m_waiting.erase(waiting);
                    complete(t, CURLE_OK, true);
                    continue;
                }
                auto it = m_active.find(t->easy);
                if (it == m_active.end() || it->second != t)
                    continue; // already ended
                detach(it);
                complete(t, CURLE_OK, true);
            }
            sendWaiting();
            int running = 0;
            curl_multi_perform(m_multi, &running);
            int queued = 0;
            while (CURLMsg *msg = curl_multi_info_read(m_multi, &queued)) {
                if (msg->msg != CURLMSG_DONE)
                    continue;
                auto it = m_active.find(msg->easy_handle);
                if (it == m_active.end())
                    continue;
                std::shared_ptr<Transfer> t = it->second;
                const CURLcode code = msg->data.result;
                detach(it);
                complete(t, code, false);
            }
            // Idle transfers end on time here, not at curl's next progress call.
            std::chrono::milliseconds wait(1000);
            for (auto it = m_active.begin(); it != m_active.end();) {
                const std::shared_ptr<Transfer> t = it->second;
                const std::chrono::milliseconds left = t->idleLeft();
                if (left.count() > 0) {
                    wait = std::min(wait, left);
                    ++it;
                    continue;
                }
                it = detach(it);
                t->idleTimedOut = true;
                complete(t, CURLE_OPERATION_TIMEDOUT, false);
            }
            // A connection freed above goes to a waiting request now.
            if (sendWaiting())
                wait = std::chrono::milliseconds(0);
            curl_multi_poll(m_multi, nullptr, 0, int(wait.count()), nullptr);
        }
    }

    // Gives each free connection of a host to its most urgent waiting
    // request, the longest waiting among equals. True when any was sent.
    bool sendWaiting()
    {
        bool sent = false;
        for (;;) {
            auto next = m_waiting.end();
            for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it)
                if (m_perHost.value((*it)->host) < kConnectionsPerHost
                    && (next == m_waiting.end() || (*it)->priority > (*next)->priority))
                    next = it;
            if (next == m_waiting.end())
                return sent;
            const std::shared_ptr<Transfer> t = *next;
            m_waiting.erase(next);
            t->lastActivity = std::chrono::steady_clock::now();
            curl_multi_add_handle(m_multi, t->easy);
            m_active[t->easy] = t;
            ++m_perHost[t->host];
            sent = true;
        }
    }

    using Active = std::unordered_map<CURL *, std::shared_ptr<Transfer>>;
    Active::iterator detach(Active::iterator it)
    {
        const std::shared_ptr<Transfer> &t = it->second;
        curl_multi_remove_handle(m_multi, t->easy);
        if (--m_perHost[t->host] <= 0)
            m_perHost.remove(t->host);
        return m_active.erase(it);
    }

    // Runs the completion without holding a lock. A downloaded file exists only until the
    // completion returns, so the completion must move or copy what it wants to keep.
    static void complete(const std::shared_ptr<Transfer> &t, CURLcode code, bool cancelled)
    {
        t->finish(code, cancelled);
        if (t->completion)
            t->completion(t->response);
        t->completion = nullptr; // drop what it captured now, not when the last handle goes
        if (!t->response.file.isEmpty())
            QFile::remove(t->response.file);
        // Last step on purpose: a Session's destructor wakes when the list is empty, and by then
        // the completion has returned and its captures are gone.
        std::lock_guard lock(t->session->mutex);
        auto &live = t->session->live;
        live.erase(std::remove(live.begin(), live.end(), t), live.end());
        if (live.empty())
            t->session->idle.notify_all();
    }

    CURLM *m_multi = nullptr;
    std::thread::id m_threadId;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Transfer>> m_adds, m_cancels;
    // Network thread only: the requests sent, those waiting for a
    // connection, and the connections in use per host.
    Active m_active;
    std::deque<std::shared_ptr<Transfer>> m_waiting;
    QHash<QString, int> m_perHost;
};

} // namespace

void Task::setPriority(Priority priority) const
{
    if (std::shared_ptr<Transfer> t = m_transfer.lock())
        t->priority = priority;
}

void Task::cancel() const
{
    // The task holds no ownership, so cancelling after the transfer is gone does nothing.
    if (std::shared_ptr<Transfer> t = m_transfer.lock()) {
        // Set before queueing, so a transfer still waiting to be added ends without being sent.
        t->cancelRequested = true;
        Network::instance().cancel(std::move(t));
    }
}

Session::Session(const QString &downloadFolder) : m_state(std::make_shared<SessionState>())
{
    m_state->downloadFolder = downloadFolder;
    // Sets up curl and starts the network thread now, before start or download makes an easy
    // handle on the caller's thread.
    Network::instance();
}

Session::~Session()
{
    cancelAll();
    // A Session destroyed inside a completion must not wait: this is the thread that has to empty
    // the list.
    if (Network::instance().onThread())
        return;
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [this] { return m_state->live.empty(); });
}

namespace {

const std::shared_ptr<Transfer> &launch(const std::shared_ptr<SessionState> &state, const std::shared_ptr<Transfer> &t)
{
    {
        // Listed before it is queued. The other way round, a fast transfer could end before it was
        // listed, stay in the list and block the destructor for good.
        std::lock_guard lock(state->mutex);
        state->live.push_back(t);
    }
    Network::instance().add(t);
    return t;
}

} // namespace

Task Session::start(const Request &request, Completion completion)
{
    auto t = std::make_shared<Transfer>(request, std::move(completion), m_state);
    // The result is not needed: a refusal stays in the transfer and reaches the caller through the
    // completion.
    t->setUp();
    return Task(launch(m_state, t));
}

Task Session::download(const Request &request, Completion completion)
{
    auto t = std::make_shared<Transfer>(request, std::move(completion), m_state);
    // A refused request gets no temporary file; it is still launched, so that its completion runs.
    if (t->refusal.isEmpty()) {
        const QString folder = m_state->downloadFolder.isEmpty() ? privateDownloadFolder() : m_state->downloadFolder;
        if (t->openTempFile(folder))
            t->setUp();
    }
    return Task(launch(m_state, t));
}

void Session::cancelAll()
{
    std::vector<std::shared_ptr<Transfer>> live;
    {
        std::lock_guard lock(m_state->mutex);
        // A copy, because the network thread takes ended transfers off the list while this loop
        // cancels the others.
        live = m_state->live;
    }
    for (const auto &t : live)
        Task(t).cancel();
}

Response perform(const Request &request)
{
    // Runs the transfer on the calling thread without Network, so curl must be set up here.
    initialize();
    Exchange x(request);
    CURLcode code = CURLE_OK;
    if (x.setUp())
        code = curl_easy_perform(x.easy);
    // After a refusal code is still CURLE_OK, which does no harm because finish looks at the
    // refusal first.
    x.finish(code, false);
    return x.response;
}

}
