// Cache upkeep: emptying the caches and trimming their folders.
#include "Store/MemeStore.h"

#include "Settings/DebugFlags.h"
#include "EventLog/Metrics.h"
#include "Platform/Paths.h"
#include "Store/FolderTrim.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <limits>

// Downloads in flight are flagged before they are cancelled, so whatever runs on the cancel
// already sees the flags. Thumbnail waiters stay listed, and their loads still answer them.
void MemeStore::clearCache()
{
    m_wanted.clear();
    for (const auto &download : std::as_const(m_inflight)) {
        download->unwished = false;
        download->cleared = true;
        download->task.cancel();
    }
    m_thumbs.clear();
    // removeRecursively() deletes the folder itself too, so it is made again for later writes.
    for (const QString &folder : {m_cacheDir, m_thumbDir}) {
        QDir(folder).removeRecursively();
        Paths::makeFolder(folder);
    }
}

void MemeStore::trimDir(const QString &folder, std::int64_t maxBytes)
{
    // Captures plain values and not the store, so the job does not depend on the store's lifetime.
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
    // Tested by division, because the product itself could overflow. 500 gives 500,000,000 bytes,
    // a negative setting gives 0, and anything above 9,223,372,036,854 megabytes gets the largest
    // value.
    const std::int64_t cap = megabytes > std::numeric_limits<std::int64_t>::max() / kMegabyte
        ? std::numeric_limits<std::int64_t>::max()
        : megabytes * kMegabyte;
    trimDir(m_cacheDir, cap);
}
