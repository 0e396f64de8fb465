#include "Store/MemeStore.h"

#include "Settings/DebugFlags.h"
#include "EventLog/Metrics.h"
#include "Platform/AtomicFile.h"
#include "Platform/Dispatch.h"
#include "Platform/Elapsed.h"
#include "Platform/Images.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "Platform/UrlPath.h"
#include "Store/CacheKey.h"
#include "Store/FolderTrim.h"
#include "Store/ImageCheck.h"
#include "Store/LocalFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace {

constexpr std::int64_t kThumbCap = 60'000'000;
// Decoded thumbnails kept in memory: by count, and by their pixels' bytes.
constexpr std::size_t kThumbCacheCount = 800;
constexpr std::size_t kThumbCacheBytes = 16 * 1024 * 1024;

// What one answer may bring. The catalogue files hold every record: a
// generous fixed bound. A full image may differ a little from its record's
// size (the server re-encoded it), never by megabytes.
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kCatalogueMaxBytes = 128 * kMiB;
constexpr qint64 kThumbnailMaxBytes = 8 * kMiB;
constexpr qint64 kUnknownImageMaxBytes = 64 * kMiB;

qint64 fullImageMaxBytes(const Meme &meme)
{
    if (meme.bytes < 1)
        return kUnknownImageMaxBytes;
    const qint64 listed = std::min<qint64>(meme.bytes, qint64(1) << 40);
    return listed + std::max(listed / 4, kMiB);
}

QString parentOf(const QString &folder)
{
    return QFileInfo(folder).absolutePath();
}

// Sets a file's modification date to now; a missing file is no error.
void touchFile(const QString &path)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
}

std::optional<QImage> decodeImage(const QByteArray &bytes)
{
    QImage image = Images::decode(bytes);
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> decodeFile(const QString &path)
{
    QImage image = Images::decodeFile(path);
    if (image.isNull())
        return std::nullopt;
    return image;
}

// A thumbnail as the grid keeps it: a whole image only, its longer side at
// most side pixels (0: as it came).
std::optional<QImage> decodeThumbnail(const QByteArray &bytes, int side)
{
    if (!ImageCheck::isWhole(bytes))
        return std::nullopt;
    auto image = decodeImage(bytes);
    if (image && side > 0)
        *image = Images::thumbnail(*image, side);
    return image;
}

std::optional<QImage> decodeThumbnailFile(const QString &path, int side)
{
    if (side < 1)
        return decodeFile(path);
    QImage image = Images::thumbnailOfFile(path, side, Images::Orientation::asStored);
    if (image.isNull())
        return std::nullopt;
    return image;
}

// An error page or half an image answered with 200 is not the image. The
// header and the file's structure tell, without decoding every pixel on the
// network thread.
bool isWholeImageFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    return ImageCheck::isWhole(bytes) && Images::sizeOf(bytes).isValid();
}

std::optional<QByteArray> encodeFile(const QString &path, Images::Format format)
{
    const auto image = decodeFile(path);
    if (!image)
        return std::nullopt;
    QByteArray bytes = Images::encode(*image, format);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// The PNG copy of a cached image: converted, written whole (a failure to write
// is ignored) and given back either way.
std::optional<QByteArray> makePNG(const QString &from, const QString &pngPath)
{
    auto bytes = encodeFile(from, Images::Format::png);
    if (bytes)
        AtomicFile::write(pngPath, *bytes);
    return bytes;
}

std::shared_ptr<const MemeCatalogue> decodeIndex(const QByteArray &bytes)
{
    using nlohmann::json;
    MemeCatalogue::Builder memes;
    bool failed = false;
    // Each element is decoded as soon as it is parsed and then dropped: the
    // document never holds more than one record beside the body.
    const json::parser_callback_t element = [&](int depth, json::parse_event_t event, json &parsed) {
        const bool ended = event == json::parse_event_t::object_end || event == json::parse_event_t::array_end
            || event == json::parse_event_t::value;
        if (depth != 1 || !ended)
            return true;
        if (!failed) {
            auto meme = Meme::decode(parsed);
            // The server names its own files only, never ones on this computer.
            if (meme && !meme->namesLocalFile())
                memes.add(*meme);
            else
                failed = true;
        }
        return false;
    };
    const json rest = json::parse(bytes.constData(), bytes.constData() + bytes.size(), element, false);
    if (failed || !rest.is_array() || !rest.empty())
        return nullptr;
    return memes.finish();
}

}

MemeStore::MemeStore(std::optional<QString> cacheDir, StoreTimeouts timeouts, QObject *parent)
    : QObject(parent),
      m_base(DebugFlags::serverURL()),
      m_cacheDir(QDir::cleanPath(cacheDir ? QFileInfo(*cacheDir).absoluteFilePath()
                                          : Paths::caches() + QStringLiteral("/full"))),
      m_thumbDir(parentOf(m_cacheDir) + QStringLiteral("/thumbs")),
      m_timeouts(timeouts),
      m_thumbs(kThumbCacheCount, kThumbCacheBytes),
      m_convertQueue(QStringLiteral("png-convert"), Dispatch::QoS::utility),
      m_session(Paths::caches() + QStringLiteral("/downloads"))
{
    Paths::makeFolder(Paths::caches() + QStringLiteral("/downloads"));
    Paths::makeFolder(m_cacheDir);
    Paths::makeFolder(m_thumbDir);
    trimDir(m_thumbDir, kThumbCap);
}

MemeStore::~MemeStore()
{
    // PNG copies and trims are upkeep that the next use or start does again:
    // the program's end waits for the running one, not for a backlog of them.
    m_convertQueue.dropQueued();
}

QDateTime MemeStore::now() const
{
    return QDateTime::currentDateTimeUtc();
}

Http::Request MemeStore::request(const QString &path, qint64 maxBodyBytes, Kind kind) const
{
    Http::Request request;
    request.url = appendingPath(m_base, path);
    request.timeoutMs = m_timeouts.idleMs;
    request.maxBodyBytes = maxBodyBytes;
    switch (kind) {
    case Kind::catalogue:
        request.deadlineMs = m_timeouts.catalogueMs;
        break;
    case Kind::thumbnail:
        request.deadlineMs = m_timeouts.thumbnailMs;
        break;
    case Kind::fullImage:
        // A prefetch until someone waits for it.
        request.deadlineMs = m_timeouts.fullImageMs;
        request.priority = Http::Priority::low;
        break;
    }
    return request;
}

bool MemeStore::isServerImage(const Meme &meme) const
{
    return !Meme::isLocalURL(meme.full) && CacheKey::full(meme).has_value();
}

void MemeStore::loadIndex(bool stress, IndexCompletion completion, std::optional<QString> kept)
{
    const QString file = stress ? QStringLiteral("index_stress.json") : QStringLiteral("index.json");
    m_session.start(request(file, kCatalogueMaxBytes), [completion = std::move(completion), kept](const Http::Response &response) {
        // Decoding and hashing a large catalogue would hold up the network thread.
        Dispatch::async(Dispatch::QoS::userInitiated, [response, completion, kept] {
            std::shared_ptr<const MemeCatalogue> memes;
            std::optional<QString> signature;
            if (response.completed()) {
                signature = QString::fromLatin1(
                    QCryptographicHash::hash(response.body, QCryptographicHash::Sha256).toHex());
                // An error page that happens to decode must not replace the kept catalogue.
                if (response.status != 200)
                    SystemLog::line(QStringLiteral("index load failed: HTTP %1").arg(response.status));
                // The catalogue as stored is not decoded again: the copy would only be dropped.
                else if (signature != kept && !(memes = decodeIndex(response.body)))
                    SystemLog::line(QStringLiteral("index load failed: decode error"));
            } else {
                SystemLog::line(QStringLiteral("index load failed: ") + response.error);
            }
            Dispatch::main([completion, memes = std::move(memes), signature = std::move(signature)] {
                completion(memes, signature);
            });
        });
    });
}

void MemeStore::loadCollections(CollectionsCompletion completion)
{
    struct Pending
    {
        std::optional<QByteArray> files[2];
        std::atomic<int> left{2};
        CollectionsCompletion completion;
    };
    auto pending = std::make_shared<Pending>();
    pending->completion = std::move(completion);
    const QString names[2] = {QStringLiteral("collections.json"), QStringLiteral("stickers.json")};
    for (int i = 0; i < 2; ++i) {
        m_session.start(request(names[i], kCatalogueMaxBytes), [pending, i](const Http::Response &response) {
            if (response.completed() && response.status == 200)
                pending->files[i] = response.body;
            if (pending->left.fetch_sub(1, std::memory_order_acq_rel) == 1)
                Dispatch::main([pending] { pending->completion(pending->files[0], pending->files[1]); });
        });
    }
}

std::optional<QUrl> MemeStore::fullFileURL(const Meme &meme) const
{
    const auto key = CacheKey::full(meme);
    if (!key)
        return std::nullopt;
    const QString name = *key + (meme.isPNG() ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    return QUrl::fromLocalFile(m_cacheDir + QLatin1Char('/') + name);
}

std::optional<QUrl> MemeStore::pngFileURL(const Meme &meme) const
{
    const auto key = CacheKey::full(meme);
    if (!key)
        return std::nullopt;
    return QUrl::fromLocalFile(m_cacheDir + QLatin1Char('/') + *key + QStringLiteral(".png"));
}

std::optional<QUrl> MemeStore::cachedFullURL(const Meme &meme) const
{
    if (Meme::isLocalURL(meme.full)) {
        if (auto path = LocalFiles::resolve(meme.full))
            return QUrl::fromLocalFile(*path);
        return std::nullopt;
    }
    const auto url = fullFileURL(meme);
    if (!url)
        return std::nullopt;
    const QFileInfo info(url->toLocalFile());
    if (!info.isFile())
        return std::nullopt;
    const qint64 size = info.size();
    if (size >= 1 && (meme.bytes < 1 || size == meme.bytes || size == servedSize(*CacheKey::full(meme))))
        return url;
    return std::nullopt;
}

qint64 MemeStore::servedSize(const QString &key) const
{
    std::lock_guard lock(m_servedSizesMutex);
    return m_servedSizes.value(key, -1);
}

void MemeStore::touch(const Meme &meme) const
{
    if (auto url = fullFileURL(meme))
        touchFile(url->toLocalFile());
    if (auto url = pngFileURL(meme))
        touchFile(url->toLocalFile());
}

void MemeStore::thumbnail(const Meme &meme, ImageCompletion completion)
{
    const auto none = [](ImageCompletion completion) {
        Dispatch::main([completion = std::move(completion)] { completion(std::nullopt); });
    };
    if (Meme::isLocalURL(meme.full)) {
        const auto path = LocalFiles::resolve(meme.thumb);
        if (!path)
            return none(std::move(completion));
        // The library's thumbnails share one file name, each in its own folder.
        const QString key = QStringLiteral("file:") + *path;
        if (auto image = m_thumbs.get(key))
            return completion(*image);
        Dispatch::async(Dispatch::QoS::userInitiated,
                        [guard = QPointer(this), key, path = *path, side = thumbnailSide, completion = std::move(completion)] {
                            auto image = decodeThumbnailFile(path, side);
                            Dispatch::main([guard, key, image, completion] {
                                if (guard && image)
                                    guard->m_thumbs.insert(key, *image, std::size_t(image->sizeInBytes()));
                                completion(image);
                            });
                        });
        return;
    }

    // A server record naming a file on this computer is not asked for.
    const auto key = CacheKey::thumb(meme);
    if (!key || Meme::isLocalURL(meme.thumb))
        return none(std::move(completion));
    if (auto image = m_thumbs.get(*key))
        return completion(*image);
    if (auto it = m_thumbWaiters.find(*key); it != m_thumbWaiters.end()) {
        it->append(std::move(completion));
        return;
    }
    m_thumbWaiters.insert(*key, {std::move(completion)});

    const QString file = m_thumbDir + QLatin1Char('/') + *key;
    Dispatch::async(Dispatch::QoS::userInitiated,
                    [guard = QPointer(this), key = *key, file, side = thumbnailSide,
                     fetch = request(meme.thumb, kThumbnailMaxBytes, Kind::thumbnail)] {
                        QFile disk(file);
                        std::optional<QImage> image;
                        if (disk.open(QIODevice::ReadOnly))
                            image = decodeThumbnail(disk.readAll(), side);
                        if (image)
                            touchFile(file);
                        Dispatch::main([guard, key, file, fetch, image] {
                            if (!guard)
                                return;
                            if (image)
                                guard->deliverThumbnail(key, image);
                            else
                                guard->fetchThumbnail(key, file, fetch);
                        });
                    });
}

void MemeStore::fetchThumbnail(const QString &key, const QString &file, const Http::Request &fetch)
{
    m_session.start(fetch, [guard = QPointer(this), key, file, side = thumbnailSide](const Http::Response &response) {
        const bool usable = response.completed() && response.status == 200 && !response.body.isEmpty();
        Dispatch::async(Dispatch::QoS::userInitiated, [guard, key, file, side, usable, body = response.body] {
            auto image = usable ? decodeThumbnail(body, side) : std::nullopt;
            if (image)
                AtomicFile::write(file, body);
            Dispatch::main([guard, key, image] {
                if (guard)
                    guard->deliverThumbnail(key, image);
            });
        });
    });
}

void MemeStore::deliverThumbnail(const QString &key, std::optional<QImage> image)
{
    if (image)
        m_thumbs.insert(key, *image, std::size_t(image->sizeInBytes()));
    const QList<ImageCompletion> waiters = m_thumbWaiters.take(key);
    for (const ImageCompletion &waiter : waiters)
        waiter(image);
}

void MemeStore::preloadThumbnails(const QList<Meme> &memes)
{
    for (const Meme &meme : memes)
        thumbnail(meme, [](std::optional<QImage>) {});
}

void MemeStore::ensureFull(const Meme &meme, FileCompletion completion)
{
    if (auto url = cachedFullURL(meme)) {
        completion(url);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    FileCompletion waiter = [id = meme.id, clock, completion = std::move(completion)](std::optional<QUrl> url) {
        Metrics::log(QStringLiteral("download_wait"),
                     {{QStringLiteral("id"), id},
                      {QStringLiteral("ms"), Elapsed::roundedMs(double(clock.nsecsElapsed()) / 1e6)},
                      {QStringLiteral("ok"), url.has_value()}});
        completion(url);
    };
    // A local image that is gone, or a path without a usable file name, has
    // nothing to ask the server for: the local path must never reach it.
    if (!isServerImage(meme)) {
        Dispatch::main([waiter] { waiter(std::nullopt); });
        return;
    }
    const auto download = startDownload(meme);
    demand(*download);
    download->waiters.append(std::move(waiter));
    if (preemptOnDemand) {
        for (const auto &other : std::as_const(m_inflight))
            if (!other->demanded) {
                other->unwished = true;
                other->task.cancel();
            }
    }
}

std::shared_ptr<MemeStore::Download> MemeStore::startDownload(const Meme &meme)
{
    const QString key = *CacheKey::full(meme);
    if (auto it = m_inflight.find(key); it != m_inflight.end())
        return *it;

    auto download = std::make_shared<Download>();
    m_inflight.insert(key, download);
    const QString fullPath = fullFileURL(meme)->toLocalFile();
    const QString pngPath = pngFileURL(meme)->toLocalFile();
    download->task = m_session.download(
        request(meme.full, fullImageMaxBytes(meme), Kind::fullImage),
        [guard = QPointer(this), meme, download, fullPath, pngPath](const Http::Response &response) {
            // On the network thread: the file must be moved before this returns.
            std::optional<QUrl> result;
            const qint64 size = response.file.isEmpty() ? 0 : QFileInfo(response.file).size();
            if (response.completed() && response.status == 200 && size >= 1) {
                if (!isWholeImageFile(response.file)) {
                    SystemLog::line(QStringLiteral("full image %1 not kept: the answer is not a whole image").arg(meme.id));
                } else {
                    if (pngPath != fullPath)
                        QFile::remove(pngPath);
                    if (AtomicFile::moveInto(response.file, fullPath, size))
                        result = QUrl::fromLocalFile(fullPath);
                }
            }
            const bool cancelled = response.outcome == Http::Outcome::cancelled;
            Dispatch::main([guard, meme, download, result, size, cancelled] {
                if (guard)
                    guard->finish(meme, download, result, size, cancelled);
            });
        });
    return download;
}

void MemeStore::demand(Download &download)
{
    download.demanded = true;
    download.task.setPriority(Http::Priority::high);
}

void MemeStore::finish(const Meme &meme, const std::shared_ptr<Download> &download, std::optional<QUrl> result,
                       qint64 size, bool cancelled)
{
    const QString key = *CacheKey::full(meme);
    if (m_inflight.value(key) != download)
        return;
    m_inflight.remove(key);

    // Each wait gets one retry of its own: those who joined a retry do not
    // share the fate of the request they found running (a server that
    // stalled it may have recovered since).
    const QList<FileCompletion> fresh = download->waiters.mid(download->inherited);
    if (!result && !cancelled && download->demanded && !fresh.isEmpty()) {
        const QList<FileCompletion> spent = download->waiters.first(download->inherited);
        const auto retry = startDownload(meme);
        demand(*retry);
        retry->retried = true;
        retry->waiters = fresh;
        retry->inherited = fresh.size();
        for (const FileCompletion &waiter : spent)
            waiter(std::nullopt);
        return;
    }
    // Someone asked for the image after its prefetch was called off: their
    // wait is not what was cancelled, so ask again (this is no retry).
    if (cancelled && download->demanded && download->unwished) {
        const auto again = startDownload(meme);
        demand(*again);
        again->retried = download->retried;
        again->waiters = std::move(download->waiters);
        again->inherited = download->inherited;
        return;
    }

    if (!result && !cancelled)
        m_failedAt.insert(key, now());
    else if (result)
        m_failedAt.remove(key);
    // The server's file disagrees with the catalogue: it is still the image,
    // kept and counted as present for this session, but never prefetched
    // again, since the next session would only see a stale size.
    if (result && meme.bytes >= 1) {
        std::lock_guard lock(m_servedSizesMutex);
        if (size != meme.bytes)
            m_servedSizes.insert(key, size);
        else
            m_servedSizes.remove(key);
    }

    if (++m_downloads % 25 == 0)
        trimFullCache();

    if (result && !meme.isPNG() && DebugFlags::preparesPngCopy()) {
        m_convertQueue.async([from = result->toLocalFile(), to = pngFileURL(meme)->toLocalFile()] {
            makePNG(from, to);
        });
    }

    for (const FileCompletion &waiter : std::as_const(download->waiters))
        waiter(result);
    pump();
}

void MemeStore::prefetch(const QList<Meme> &memes)
{
    m_wanted = memes;
    QSet<QString> keys;
    for (const Meme &meme : memes)
        if (auto key = CacheKey::full(meme))
            keys.insert(*key);
    for (auto it = m_inflight.cbegin(); it != m_inflight.cend(); ++it)
        if (!keys.contains(it.key()) && !it.value()->demanded) {
            it.value()->unwished = true;
            it.value()->task.cancel();
        }
    pump();
}

void MemeStore::pump()
{
    int active = 0;
    for (const auto &download : std::as_const(m_inflight)) {
        if (download->demanded && preemptOnDemand)
            return;
        if (!download->demanded)
            ++active;
    }
    const QDateTime current = now();
    // A copy: starting a download never changes the wish list, but stay safe.
    const QList<Meme> wanted = m_wanted;
    for (qsizetype position = 0; position < wanted.size(); ++position) {
        const Meme &meme = wanted.at(position);
        if (!isServerImage(meme) || cachedFullURL(meme))
            continue;
        const QString key = *CacheKey::full(meme);
        if (m_inflight.contains(key) || servedSize(key) >= 0)
            continue;
        if (auto failed = m_failedAt.find(key);
            failed != m_failedAt.end() && failed->msecsTo(current) <= kFailureBackoffMs)
            continue;
        const int limit = maxConcurrentPrefetch + (position == 0 ? 1 : 0);
        if (active < limit) {
            startDownload(meme);
            ++active;
        }
    }
}

std::optional<QByteArray> MemeStore::pngData(const Meme &meme) const
{
    const auto cached = cachedFullURL(meme);
    if (meme.isPNG()) {
        if (!cached)
            return std::nullopt;
        QFile file(cached->toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    const auto copy = pngFileURL(meme);
    if (copy) {
        QFile file(copy->toLocalFile());
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            if (!bytes.isEmpty())
                return bytes;
        }
    }
    if (!cached || !copy)
        return std::nullopt;
    return makePNG(cached->toLocalFile(), copy->toLocalFile());
}

std::optional<QByteArray> MemeStore::tiffData(const Meme &meme) const
{
    if (auto cached = cachedFullURL(meme))
        return encodeFile(cached->toLocalFile(), Images::Format::tiff);
    return std::nullopt;
}

std::optional<QByteArray> MemeStore::pngData(const QString &file)
{
    return encodeFile(file, Images::Format::png);
}

std::optional<QByteArray> MemeStore::tiffData(const QString &file)
{
    return encodeFile(file, Images::Format::tiff);
}

void MemeStore::clearCache()
{
    m_wanted.clear();
    for (const auto &download : std::as_const(m_inflight)) {
        download->unwished = false;
        download->task.cancel();
    }
    m_thumbs.clear();
    for (const QString &folder : {m_cacheDir, m_thumbDir}) {
        QDir(folder).removeRecursively();
        Paths::makeFolder(folder);
    }
}

void MemeStore::trimDir(const QString &folder, std::int64_t maxBytes)
{
    m_convertQueue.async([folder, maxBytes] {
        const auto after = FolderTrim::run(folder, maxBytes);
        if (!after)
            return;
        Metrics::log(QStringLiteral("cache_trimmed"), {{QStringLiteral("dir"), QFileInfo(folder).fileName()},
                                                       {QStringLiteral("bytes_after"), qint64(*after)},
                                                       {QStringLiteral("cap"), qint64(maxBytes)}});
    });
}

void MemeStore::trimFullCache()
{
    constexpr std::int64_t kMegabyte = 1'000'000;
    const std::int64_t megabytes = std::max<std::int64_t>(0, DebugFlags::cacheMB());
    const std::int64_t cap = megabytes > std::numeric_limits<std::int64_t>::max() / kMegabyte
        ? std::numeric_limits<std::int64_t>::max()
        : megabytes * kMegabyte;
    trimDir(m_cacheDir, cap);
}
