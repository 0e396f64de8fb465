// Thumbnails: decoded in memory, kept on disk, asked for once however many wait.
#include "Store/MemeStore.h"

#include "Platform/AtomicFile.h"
#include "Platform/Dispatch.h"
#include "Platform/Images.h"
#include "Platform/LocalFile.h"
#include "Store/CacheFile.h"
#include "Store/CacheKey.h"
#include "Store/ImageCheck.h"
#include "Store/LocalFiles.h"

#include <QPointer>

namespace {

// The one cap goes both to the download request and to the read back from disk, so keep it a
// single value: a lower cap on the read could refuse a file the download had let in.
constexpr qint64 kThumbnailMaxBytes = 8 * 1024 * 1024;

// A thumbnail as the grid keeps it: a whole image only, its longer side at
// most side pixels (0: as it came).
std::optional<QImage> decodeThumbnail(const QByteArray &bytes, int side)
{
    // An empty result reads as a miss, so a damaged file on disk is fetched again and then
    // overwritten.
    if (!ImageCheck::isWhole(bytes))
        return std::nullopt;
    auto image = CacheFile::decode(bytes);
    if (image && side > 0)
        *image = Images::thumbnail(*image, side);
    return image;
}

// A side below 1 decodes at full size. A null QImage becomes nullopt, so callers have one test for
// failure.
std::optional<QImage> decodeThumbnailFile(const QString &path, int side)
{
    if (side < 1)
        return CacheFile::decode(path);
    QImage image = Images::thumbnailOfFile(path, side, Images::Orientation::asStored);
    if (image.isNull())
        return std::nullopt;
    return image;
}

}

// A hit in memory calls completion before this returns; other answers come through Dispatch::main,
// so callers must cope with both orders. Local files are decoded straight from their path. Server
// thumbnails go from memory to disk to the network, with all requests for one key sharing a single
// load. If the store is destroyed meanwhile, the local route still calls completion, while the
// server route drops it.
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
        // The worker gets copies of path and side and leaves the store alone; m_thumbs is touched
        // only back on the main thread, once the guard shows the store still exists.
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
    // An entry under this key means a load is already under way, so the caller just joins its
    // list.
    if (auto it = m_thumbWaiters.find(*key); it != m_thumbWaiters.end()) {
        it->append(std::move(completion));
        return;
    }
    // Must come before the dispatch: the entry marks the key as loading until deliverThumbnail
    // takes it. Three calls before the answer give one disk read and three completions.
    m_thumbWaiters.insert(*key, {std::move(completion)});

    const QString file = m_thumbDir + QLatin1Char('/') + *key;
    // The captures are evaluated here, so request() runs on the calling thread and the worker
    // never calls into the store.
    Dispatch::async(Dispatch::QoS::userInitiated,
                    [guard = QPointer(this), key = *key, file, side = thumbnailSide,
                     fetch = request(meme.thumb, kThumbnailMaxBytes, Kind::thumbnail)] {
                        std::optional<QImage> image;
                        if (const auto bytes = LocalFile::read(file, kThumbnailMaxBytes))
                            image = decodeThumbnail(*bytes, side);
                        if (image)
                            CacheFile::touch(file);
                        Dispatch::main([guard, key, file, fetch, image] {
                            if (!guard)
                                return;
                            // A miss leaves the waiters in place; fetchThumbnail answers them
                            // later.
                            if (image)
                                guard->deliverThumbnail(key, image);
                            else
                                guard->fetchThumbnail(key, file, fetch);
                        });
                    });
}

// Every outcome ends in deliverThumbnail while the store lives. A failed request delivers nullopt,
// which also frees the key for another try.
void MemeStore::fetchThumbnail(const QString &key, const QString &file, const Http::Request &fetch)
{
    m_session.start(fetch, [guard = QPointer(this), key, file, side = thumbnailSide](const Http::Response &response) {
        const bool usable = response.completed() && response.status == 200 && !response.body.isEmpty();
        Dispatch::async(Dispatch::QoS::userInitiated, [guard, key, file, side, usable, body = response.body] {
            auto image = usable ? decodeThumbnail(body, side) : std::nullopt;
            // Only a body that decoded is stored, and as received rather than reduced; a later
            // read from disk scales it again.
            if (image)
                AtomicFile::write(file, body);
            Dispatch::main([guard, key, image] {
                if (guard)
                    guard->deliverThumbnail(key, image);
            });
        });
    });
}

// Ends the load for a key, on success or failure. An image costs the memory cache its pixel bytes:
// 200 x 200 at 4 bytes a pixel counts 160,000.
void MemeStore::deliverThumbnail(const QString &key, std::optional<QImage> image)
{
    if (image)
        m_thumbs.insert(key, *image, std::size_t(image->sizeInBytes()));
    // take() removes the list before any waiter runs, so a waiter that asks for the same key again
    // cannot change the list being walked.
    const QList<ImageCompletion> waiters = m_thumbWaiters.take(key);
    for (const ImageCompletion &waiter : waiters)
        waiter(image);
}

// Takes the ordinary route with an empty completion, so a tile asking for a server thumbnail
// during its preload joins that load.
void MemeStore::preloadThumbnails(const QList<Meme> &memes)
{
    for (const Meme &meme : memes)
        thumbnail(meme, [](std::optional<QImage>) {});
}
