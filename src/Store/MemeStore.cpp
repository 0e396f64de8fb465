// The store's own state: folders, requests, and where a record's files are.
#include "Store/MemeStore.h"

#include "Settings/DebugFlags.h"
#include "Platform/Dispatch.h"
#include "Platform/Paths.h"
#include "Platform/UrlPath.h"
#include "Store/CacheFile.h"
#include "Store/CacheKey.h"
#include "Store/LocalFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr std::int64_t kThumbCap = 60'000'000;
// Decoded thumbnails kept in memory: by count, and by their pixels' bytes.
constexpr std::size_t kThumbCacheCount = 800;
// Larger thumbnails reach this limit before the count: 128 by 128 pixels at 4 bytes each take 64
// KiB, so 256 of them fill it.
constexpr std::size_t kThumbCacheBytes = 16 * 1024 * 1024;

QString parentOf(const QString &folder)
{
    return QFileInfo(folder).absolutePath();
}

}

// m_thumbDir is built from m_cacheDir, so the fields must stay declared in that order. cleanPath
// drops a trailing slash; with one left, parentOf would give the folder itself and the thumbnails
// would land inside the full-image cache.
MemeStore::MemeStore(std::optional<QString> cacheDir, StoreTimeouts timeouts, QObject *parent)
    : QObject(parent),
      m_base(DebugFlags::serverURL()),
      m_cacheDir(QDir::cleanPath(cacheDir ? QFileInfo(*cacheDir).absoluteFilePath()
                                          : Paths::caches() + QStringLiteral("/full"))),
      m_thumbDir(parentOf(m_cacheDir) + QStringLiteral("/thumbs")),
      m_timeouts(timeouts),
      m_thumbs(kThumbCacheCount, kThumbCacheBytes),
      m_convertQueue(QStringLiteral("png-convert"), Dispatch::QoS::utility),
      m_checkQueue(QStringLiteral("image-check"), Dispatch::QoS::userInitiated),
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

// The idle limit is the same for each kind; the total deadline differs. A full image starts at low
// priority, and demand() raises it once a caller waits.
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

std::optional<QUrl> MemeStore::fullFileURL(const Meme &meme) const
{
    const auto key = CacheKey::full(meme);
    if (!key)
        return std::nullopt;
    // The extension follows isPNG(), not the record's path: Cat.JPEG is stored as Cat.jpg. For a
    // PNG record this is the same file as pngFileURL gives.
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
    // With meme.bytes at 50000, a file of 50000 passes, while one of 48000 passes only if finish()
    // noted that size for the key in this session. The key can be dereferenced because fullFileURL
    // has already succeeded with it.
    if (size >= 1 && (meme.bytes < 1 || size == meme.bytes || size == servedSize(*CacheKey::full(meme))))
        return url;
    return std::nullopt;
}

qint64 MemeStore::servedSize(const QString &key) const
{
    std::lock_guard lock(m_servedSizesMutex);
    // The -1 for an unknown key never equals a real file size, and pump() takes 0 or more as a
    // sign to skip the prefetch.
    return m_servedSizes.value(key, -1);
}

// Trimming removes the oldest files first, so new times on both files put them last in line.
void MemeStore::touch(const Meme &meme) const
{
    if (auto url = fullFileURL(meme))
        CacheFile::touch(url->toLocalFile());
    if (auto url = pngFileURL(meme))
        CacheFile::touch(url->toLocalFile());
}
