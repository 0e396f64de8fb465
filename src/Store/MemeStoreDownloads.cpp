// Full images: downloads on demand, their retries, and prefetching the wish list.
#include "Store/MemeStore.h"

#include "Settings/DebugFlags.h"
#include "EventLog/Metrics.h"
#include "Platform/AtomicFile.h"
#include "Platform/Dispatch.h"
#include "Platform/Elapsed.h"
#include "Platform/Images.h"
#include "Platform/LocalFile.h"
#include "Platform/SystemLog.h"
#include "Store/CacheFile.h"
#include "Store/CacheKey.h"
#include "Store/ImageCheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A full image may differ a little from its record's size (the server
// re-encoded it), never by megabytes.
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kUnknownImageMaxBytes = 64 * kMiB;

qint64 fullImageMaxBytes(const Meme &meme)
{
    if (meme.bytes < 1)
        return kUnknownImageMaxBytes;
    const qint64 listed = std::min<qint64>(meme.bytes, qint64(1) << 40);
    return listed + std::max(listed / 4, kMiB);
}

// Takes a finished download out of the HTTP layer's hands, neither reading
// nor syncing it: a rename to a new private name beside its cache file (a
// copy only across file systems). Nothing when that failed.
std::optional<QString> holdBeside(const QString &download, const QString &cacheFile, qint64 size)
{
    // Whole letters of the image's name (the path goes on to the check as
    // text), few enough for any file system.
    const QFileInfo info(cacheFile);
    QByteArray held = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName().left(32)
                                        + QStringLiteral(".unchecked-XXXXXX"));
    const int fd = ::mkostemp(held.data(), O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    // Only the name is wanted: renaming over a file makes the file system
    // write the renamed one out first, the very wait this avoids.
    ::unlink(held.constData());
    const QString path = QFile::decodeName(held);
    if (::rename(QFile::encodeName(download).constData(), held.constData()) == 0
        || (errno == EXDEV && AtomicFile::moveInto(download, path, size)))
        return path;
    return std::nullopt;
}

// An error page or half an image answered with 200 is not the image. The
// header and the file's structure tell, without decoding every pixel. A
// whole image moves into place; the held file is gone either way.
std::optional<QUrl> keepIfWhole(const QString &held, const QString &fullPath, const QString &pngPath, qint64 size,
                                const QString &id)
{
    const auto bytes = LocalFile::read(held, size);
    const bool whole = bytes && ImageCheck::isWhole(*bytes) && Images::sizeOf(*bytes).isValid();
    if (bytes && !whole)
        SystemLog::line(QStringLiteral("full image %1 not kept: the answer is not a whole image").arg(id));
    if (whole) {
        if (pngPath != fullPath)
            QFile::remove(pngPath);
        if (AtomicFile::moveInto(held, fullPath, size))
            return QUrl::fromLocalFile(fullPath);
    }
    QFile::remove(held);
    return std::nullopt;
}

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
        [guard = QPointer(this), checks = &m_checkQueue, meme, download, fullPath,
         pngPath](const Http::Response &response) {
            // On the network thread, which every other transfer waits for: the
            // file must be moved before this returns, and it is checked on the
            // check queue (which outlives the session, so `checks` stays valid).
            const qint64 size = response.file.isEmpty() ? 0 : QFileInfo(response.file).size();
            const bool cancelled = response.outcome == Http::Outcome::cancelled;
            const auto done = [guard, meme, download, size, cancelled](std::optional<QUrl> result) {
                Dispatch::main([guard, meme, download, result, size, cancelled] {
                    if (guard)
                        guard->finish(meme, download, result, size, cancelled);
                });
            };
            std::optional<QString> held;
            if (response.completed() && response.status == 200 && size >= 1)
                held = holdBeside(response.file, fullPath, size);
            if (!held)
                return done(std::nullopt);
            checks->async([done, held = *held, fullPath, pngPath, size, id = meme.id] {
                done(keepIfWhole(held, fullPath, pngPath, size, id));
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
    cancelled = cancelled || download->cleared;
    // Its answer can be kept after the cache was emptied (checked meanwhile):
    // called off, it is not kept.
    if (download->cleared && result) {
        QFile::remove(result->toLocalFile());
        result.reset();
    }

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
            CacheFile::makePNG(from, to);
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
