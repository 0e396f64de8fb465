/*
 * Sends a typed query to one of two HTTP services and hands the decoded hits back on the GUI
 * thread. A factory picks the service for the client's whole life, request() shapes the query as
 * that service's GET or POST, and search() starts it on one shared session. Answers are checked
 * and decoded on the network thread, then passed on through Dispatch::main. The one member a
 * client changes after construction is its task handle, which a new search cancels and then
 * replaces.
 */
#include "Search/RemoteSearch.h"

#include "Settings/DebugFlags.h"
#include "Platform/Dispatch.h"
#include "Platform/SystemLog.h"
#include "Platform/UrlPath.h"

#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <cmath>

using nlohmann::json;

namespace {

// Shared by every client and never torn down, so that a request outlives the
// client that sent it.
Http::Session &session()
{
    static Http::Session *shared = new Http::Session;
    return *shared;
}

// The hits that decode, in order; none when the answer itself does not.
std::optional<QList<Meme>> decodeHits(const QByteArray &body)
{
    // The last argument turns a parse error into a discarded value instead of an exception. That
    // value is not an object, so the next check catches it.
    const json doc = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!doc.is_object())
        return std::nullopt;
    const auto hits = doc.find("hits");
    if (hits == doc.end() || !hits->is_array())
        return std::nullopt;
    QList<Meme> out;
    for (const json &hit : *hits) {
        // A hit that does not decode is dropped alone: of three hits with a bad second one, two
        // remain. An empty array gives an empty list, which search() treats as success.
        auto meme = Meme::decodeServer(hit);
        if (meme)
            out.append(std::move(*meme));
    }
    return out;
}

}

RemoteSearch::RemoteSearch(QUrl baseURL, QString key, bool viaWorker)
    : m_baseURL(std::move(baseURL)), m_key(std::move(key)), m_viaWorker(viaWorker)
{
}

std::unique_ptr<RemoteSearch> RemoteSearch::current()
{
    // The worker wins even when a search server is configured as well.
    if (DebugFlags::cloudAPI())
        return worker(DebugFlags::apiURL());
    return meilisearch(DebugFlags::searchURL(), DebugFlags::searchKey());
}

std::unique_ptr<RemoteSearch> RemoteSearch::meilisearch(const std::optional<QString> &baseURL,
                                                        const std::optional<QString> &key)
{
    if (!baseURL || baseURL->isEmpty() || !key || key->isEmpty())
        return nullptr;
    QUrl url(*baseURL, QUrl::StrictMode);
    if (!url.isValid())
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<RemoteSearch>(new RemoteSearch(std::move(url), *key, false));
}

std::unique_ptr<RemoteSearch> RemoteSearch::worker(const QUrl &baseURL)
{
    return std::unique_ptr<RemoteSearch>(new RemoteSearch(baseURL, QString(), true));
}

QString RemoteSearch::identity() const
{
    // The prefix keeps the two modes apart at one address, and a changed key alone makes a
    // different identity.
    const QString base = m_baseURL.toString(QUrl::FullyEncoded);
    if (m_viaWorker)
        return QStringLiteral("worker:") + base;
    return QStringLiteral("meili:") + base + QLatin1Char(':') + m_key;
}

Http::Request RemoteSearch::request(const QString &query, bool hybrid) const
{
    Http::Request r;
    r.timeoutMs = timeoutMs;
    // The headers carry secrets: never follow them elsewhere.
    r.followRedirects = false;
    if (m_viaWorker) {
        r.method = "GET";
        r.url = appendingPath(m_baseURL, QStringLiteral("v1/search"));
        // Every reserved character encoded, so "c++" is not read as "c  ".
        const QByteArray items = "q=" + QUrl::toPercentEncoding(query) + "&limit=" + QByteArray::number(limit) +
                                 "&scope=memes";
        // The items are already percent-encoded ASCII, so Latin-1 loses nothing: "c++" gives
        // q=c%2B%2B&limit=60&scope=memes.
        r.url.setQuery(QString::fromLatin1(items), QUrl::StrictMode);
        r.headers = DebugFlags::identityHeaders();
        return r;
    }
    r.method = "POST";
    r.url = appendingPath(m_baseURL, QStringLiteral("indexes/memes/search"));
    r.headers.append(Http::Header("Authorization", "Bearer " + m_key.toUtf8()));
    r.headers.append(Http::Header("Content-Type", "application/json"));
    json body = {{"q", query.toStdString()}, {"limit", limit}};
    if (hybrid)
        body["hybrid"] = {{"embedder", "openrouter"}, {"semanticRatio", 0.5}};
    // By default dump() throws on invalid UTF-8; the replace handler writes U+FFFD instead.
    const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
    r.body = QByteArray(text.data(), qsizetype(text.size()));
    return r;
}

void RemoteSearch::search(const QString &query, bool hybrid, Completion completion)
{
    cancel();
    const Http::Request r = request(query, hybrid);
    QElapsedTimer clock;
    clock.start();
    // Runs on the network thread and holds nothing of the client.
    m_task = session().start(r, [clock, completion = std::move(completion)](const Http::Response &response) {
        std::optional<QList<Meme>> hits;
        if (response.completed() && response.status == 200 && !response.body.isEmpty())
            hits = decodeHits(response.body);
        // Cancelling is routine when a newer search replaces this one, so it is not logged. A 200
        // answer that does not decode is logged as "HTTP 200".
        if (!hits && response.outcome != Http::Outcome::cancelled) {
            const QString why = response.completed() ? QStringLiteral("HTTP ") + QString::number(response.status)
                                                     : response.error;
            SystemLog::line(QStringLiteral("remote search failed: ") + why);
        }
        // 12345678 ns is 12.345678 ms, scaled to 123.45678, rounded to 123 and returned as 12.3.
        // Decoding is included, the wait for the GUI thread is not.
        const double ms = std::round(double(clock.nsecsElapsed()) / 1e6 * 10) / 10;
        Dispatch::main([completion, hits = std::move(hits), ms] { completion(hits, ms); });
    });
}

void RemoteSearch::cancel()
{
    m_task.cancel();
    m_task = {};
}
