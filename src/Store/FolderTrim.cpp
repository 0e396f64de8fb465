/*
 * Lists the folder once, adds up the sizes and, when the sum passes the cap, removes entries from
 * the oldest on until the running total fits or the list ends. The total comes from the listed
 * sizes, not from a second look at the disk.
 */
#include "Store/FolderTrim.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

std::optional<std::int64_t> FolderTrim::run(const QString &folder, std::int64_t maxBytes)
{
    const QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    struct Entry
    {
        QString path;
        std::int64_t size;
        QDateTime modified;
    };
    std::vector<Entry> entries;
    std::int64_t total = 0;
    const auto infos = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::NoSort);
    for (const QFileInfo &info : infos) {
        if (!info.exists())
            continue; // gone since the listing
        // An entry without a valid date counts as dated 1970, so it is among the first to go.
        const QDateTime modified = info.lastModified();
        entries.push_back({info.absoluteFilePath(), info.size(),
                           modified.isValid() ? modified : QDateTime::fromMSecsSinceEpoch(0)});
        total += entries.back().size;
    }
    if (total <= maxBytes)
        return std::nullopt;

    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.modified < b.modified; });
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-120);
    for (const Entry &entry : entries) {
        // With a cap of 100 and old entries of 60, 50 and 30, removing the 60 leaves 80 and the
        // walk stops.
        if (total <= maxBytes)
            break;
        if (entry.modified >= cutoff)
            continue;
        QFile::remove(entry.path);
        total -= entry.size; // counted as gone even when the removal failed
    }
    return total;
}
