/*
 * Loads a folder's collection and sticker files into an index, runs one query on it and prints the
 * timings and the first matches. The words give the folder, the query and, if wanted, the name of
 * one collection to search inside. Both files must be read and decoded before anything is
 * searched; either failure ends with 1. A query that finds nothing still ends with 0.
 */
#include "App/Modes/Modes.h"

#include "App/Modes/ModeOutput.h"
#include "Platform/Elapsed.h"
#include "Platform/LocalFile.h"
#include "Search/CollectionIndex.h"

#include <QDir>

#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

// Passed to each of the two reads, so it bounds them one by one and not their sum.
constexpr qint64 kFileCap = 64 * 1024 * 1024;

}

void Modes::searchCollections(AppDelegate &, const QStringList &words)
{
    const QDir folder(words[0]);
    const auto collections = LocalFile::read(folder.filePath(QStringLiteral("collections.json")), kFileCap);
    const auto stickers = LocalFile::read(folder.filePath(QStringLiteral("stickers.json")), kFileCap);
    if (!collections || !stickers) {
        ModeOutput::print(QStringLiteral("no data"));
        ModeOutput::end(1);
        return;
    }
    const Clock::time_point built = Clock::now();
    const std::optional<CollectionIndex> index = CollectionIndex::fromJSON(*collections, *stickers);
    if (!index) {
        ModeOutput::print(QStringLiteral("decode failed"));
        ModeOutput::end(1);
        return;
    }
    ModeOutput::print(QStringLiteral("loaded ") + QString::number(index->collections().size())
                      + QStringLiteral(" collections in ") + QString::number(qint64(Elapsed::msSince(built)))
                      + QStringLiteral(" ms"));

    // Built before the clock starts: the time printed for the search leaves out preparing the
    // query.
    const SearchText query(words[1]);
    const Clock::time_point searched = Clock::now();
    const QList<CollectionInfo> found = index->search(query);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - searched).count();
    ModeOutput::print(QLatin1Char('"') + words[1] + QStringLiteral("\": ") + QString::number(found.size())
                      + QStringLiteral(" collections (") + QString::asprintf("%.1f", ms) + QStringLiteral(" ms)"));
    // At most 8 are listed, though the line above gives the full count: 30 matches print "30
    // collections" and 8 names.
    for (const CollectionInfo &c : found.mid(0, 8))
        ModeOutput::print(QStringLiteral("  ") + c.name + QStringLiteral(" [") + c.name_en + QStringLiteral("] ")
                          + QString::number(c.count));

    // The third word is optional, so its presence is tested before words[2] is read.
    if (words.size() > 2) {
        // Compares the exact name, not name_en, and takes the first of several equal ones. The
        // result points into the list it was given.
        const auto named = [&](const QList<CollectionInfo> &list) -> const CollectionInfo * {
            for (const CollectionInfo &c : list)
                if (c.name == words[2])
                    return &c;
            return nullptr;
        };
        // The matches come first, then all collections, so one that the query did not find can
        // still be searched inside. A name found in neither prints nothing.
        const CollectionInfo *in = named(found);
        if (!in)
            in = named(index->collections());
        if (in)
            ModeOutput::print(QStringLiteral("in ") + in->name + QStringLiteral(": ")
                              + QString::number(index->search(*in, query).size()) + QStringLiteral(" of ")
                              + QString::number(in->count) + QStringLiteral(" stickers match"));
    }
    ModeOutput::end(0);
}
