#pragma once
#include "Platform/Http.h"
#include "Platform/LruCache.h"
#include "Platform/SerialQueue.h"
#include "Search/Meme.h"
#include "Search/MemeCatalogue.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// How long the store's requests may go without a byte moving (idleMs) and
// take in all, by kind.
struct StoreTimeouts
{
    int idleMs = Http::Request().timeoutMs;
    int catalogueMs = 120'000;
    int thumbnailMs = 15'000;
    int fullImageMs = 45'000;
};

// The one owner of catalogue downloads and image caches. Made once at start-up
// and shared by reference with everyone who shows, pastes or drags an image.
//
// Everything public is called on the GUI thread, and every completion runs
// there: synchronously, inside the call, when a thumbnail or full image is
// already cached; otherwise later, queued on the GUI thread.
//
// Files: full images (and PNG copies of the others) in cacheDir(), server
// thumbnails in the folder "thumbs" beside it, decoded thumbnails in memory.
class MemeStore : public QObject
{
    Q_OBJECT
public:
    using ImageCompletion = std::function<void(std::optional<QImage>)>;
    using FileCompletion = std::function<void(std::optional<QUrl>)>;
    // The catalogue, or nothing when the download or its decoding failed.
    using IndexCompletion =
        std::function<void(std::shared_ptr<const MemeCatalogue>, std::optional<QString> signature)>;
    using CollectionsCompletion =
        std::function<void(std::optional<QByteArray> collections, std::optional<QByteArray> stickers)>;

    // Without a folder the full images go to <caches>/full. Creates both cache
    // folders and schedules a trim of the thumbnails. Tests shorten the
    // time-outs.
    explicit MemeStore(std::optional<QString> cacheDir = std::nullopt, StoreTimeouts timeouts = {},
                       QObject *parent = nullptr);
    ~MemeStore() override;

    QUrl base() const { return m_base; }
    QString cacheDir() const { return m_cacheDir; }

    // Scheduling: prefetches allowed at once (the first wish gets one more
    // slot), and whether an on-demand download holds prefetching back.
    int maxConcurrentPrefetch = 1;
    bool preemptOnDemand = true;
    // The longest side, in pixels, a decoded thumbnail keeps: the grid's
    // tile at the screen's pixel ratio. 0 keeps the size the server sent.
    int thumbnailSide = 0;

    // Catalogue files. The index completion gets the records and the
    // lower-case hex SHA-256 of the bytes as received; records naming files
    // on this computer are refused like undecodable ones. The collections
    // completion gets each file's bytes when its answer had status 200.
    // `kept`: the signature of the catalogue stored already; bytes with that
    // signature are not decoded again (the completion gets no records then).
    void loadIndex(bool stress, IndexCompletion completion, std::optional<QString> kept = std::nullopt);
    void loadCollections(CollectionsCompletion completion);

    // Cache files of a record, whether or not they exist; nothing when the
    // record's path gives no usable file name.
    std::optional<QUrl> fullFileURL(const Meme &meme) const;
    std::optional<QUrl> pngFileURL(const Meme &meme) const;
    // The full image when a whole copy is here: a local record's own file, or
    // a non-empty cached file of the record's `bytes` size (any size for 0),
    // or of the size the server gave it in this session when that differed.
    std::optional<QUrl> cachedFullURL(const Meme &meme) const;
    // Marks the cached full image and its PNG copy as just used.
    void touch(const Meme &meme) const;

    void thumbnail(const Meme &meme, ImageCompletion completion);
    void preloadThumbnails(const QList<Meme> &memes);

    // The record's full image as a local file, downloaded first when needed
    // (one retry when the download fails; a wait that joined a retry gets one
    // of its own). The body may be at most a little larger than the record
    // says. Logs "download_wait" when it waited.
    void ensureFull(const Meme &meme, FileCompletion completion);
    // Replaces the wish list (most wanted first), cancels prefetches no longer
    // wished and starts new ones within the limits.
    void prefetch(const QList<Meme> &memes);

    // Encoded bytes for the clipboard and drags. pngData(meme) may convert the
    // cached image and keep the PNG copy, on the calling thread.
    std::optional<QByteArray> pngData(const Meme &meme) const;
    std::optional<QByteArray> tiffData(const Meme &meme) const;
    // The same for any local image file (a rendered caption), by path.
    static std::optional<QByteArray> pngData(const QString &file);
    static std::optional<QByteArray> tiffData(const QString &file);

    // Empties the wish list, cancels every download, forgets the decoded
    // thumbnails and recreates both cache folders empty.
    void clearCache();
    // Trims a folder on the "png-convert" queue and logs "cache_trimmed".
    void trimDir(const QString &folder, std::int64_t maxBytes);
    // cacheDir() to the cache-size setting.
    void trimFullCache();

    // The "png-convert" queue (tests wait on it with sync).
    SerialQueue &convertQueue() { return m_convertQueue; }
    // The "image-check" queue, where a downloaded full image is checked before
    // it is kept (tests hold it to catch a check in flight).
    SerialQueue &checkQueue() { return m_checkQueue; }

protected:
    // The wall clock of the failure back-off (tests move it on).
    virtual QDateTime now() const;

private:
    struct Download
    {
        Http::Task task;
        QList<FileCompletion> waiters;
        // The first `inherited` waiters came from a failed request and have
        // had their retry; the others joined this one.
        qsizetype inherited = 0;
        bool demanded = false;
        bool retried = false;
        // A prefetch cancelled because it was no longer wished or gave way;
        // a caller who joins it before it ends still gets the image.
        bool unwished = false;
        // Called off by clearing the cache: it ends as cancelled, also when
        // its answer had arrived and was still being checked.
        bool cleared = false;
    };

    enum class Kind { catalogue, thumbnail, fullImage };
    Http::Request request(const QString &path, qint64 maxBodyBytes, Kind kind = Kind::catalogue) const;
    bool isServerImage(const Meme &meme) const;
    void fetchThumbnail(const QString &key, const QString &file, const Http::Request &fetch);
    void deliverThumbnail(const QString &key, std::optional<QImage> image);
    std::shared_ptr<Download> startDownload(const Meme &meme);
    // A caller waits for it: it gets the next free connection.
    static void demand(Download &download);
    void finish(const Meme &meme, const std::shared_ptr<Download> &download, std::optional<QUrl> result,
                qint64 size, bool cancelled);
    // The size of the server's file for a key when it differed from its
    // record in this session; -1 when not.
    qint64 servedSize(const QString &key) const;
    void pump();

    const QUrl m_base;
    const QString m_cacheDir;
    const QString m_thumbDir;
    const StoreTimeouts m_timeouts;
    LruCache<QString, QImage> m_thumbs;
    QHash<QString, QList<ImageCompletion>> m_thumbWaiters;
    QHash<QString, std::shared_ptr<Download>> m_inflight;
    std::int64_t m_downloads = 0;
    SerialQueue m_convertQueue;
    QList<Meme> m_wanted;
    QHash<QString, QDateTime> m_failedAt;
    static constexpr qint64 kFailureBackoffMs = 30'000;
    // Read by cachedFullURL, which the paste layer may call off the GUI thread.
    mutable std::mutex m_servedSizesMutex;
    QHash<QString, qint64> m_servedSizes;
    // Destroyed after the session, whose completions queue checks here: every
    // check queued runs, so no unchecked download is left in the cache.
    SerialQueue m_checkQueue;
    // Last: destroyed first, so no network completion outlives the fields.
    Http::Session m_session;
};
