#pragma once
#include "Platform/Http.h"
#include "Search/Meme.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The optional cloud search: either the application's own "v1/search" API
// (worker mode) or a Meilisearch-compatible server with a bearer key and
// optional hybrid ranking. At most one request per client is in flight.
// Used on the GUI thread; every completion runs there too.
class RemoteSearch
{
public:
    // The hits (none on failure or cancellation; possibly empty on success)
    // and the elapsed milliseconds, rounded to one decimal.
    using Completion = std::function<void(std::optional<QList<Meme>> hits, double elapsedMs)>;

    static constexpr int timeoutMs = 4000;
    static constexpr int limit = 60;

    // Worker mode when the API base is configured, else the search server of
    // "searchURL" and "searchKey", else none.
    static std::unique_ptr<RemoteSearch> current();
    // A search-server client; none without a parsable address or a key.
    static std::unique_ptr<RemoteSearch> meilisearch(const std::optional<QString> &baseURL,
                                                     const std::optional<QString> &key);
    static std::unique_ptr<RemoteSearch> worker(const QUrl &baseURL);

    // Tells configurations apart. It holds the key: never log or show it.
    QString identity() const;
    bool viaWorker() const { return m_viaWorker; }
    const QUrl &baseURL() const { return m_baseURL; }

    // Cancels the request in flight and sends a new one. The completion runs
    // exactly once, also when the client is gone by then.
    void search(const QString &query, bool hybrid, Completion completion);
    // The cancelled request's completion still runs, with none.
    void cancel();

private:
    RemoteSearch(QUrl baseURL, QString key, bool viaWorker);
    Http::Request request(const QString &query, bool hybrid) const;

    QUrl m_baseURL;
    QString m_key;
    bool m_viaWorker;
    Http::Task m_task;
};
