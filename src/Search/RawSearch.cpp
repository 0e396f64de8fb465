/*
 * Runs LocalIndex's search statement on a connection of its own: the constructor opens and
 * prepares once, each search binds, steps and resets that one statement, and the destructor
 * finalizes it before closing.
 */
#include "Search/RawSearch.h"

#include "Search/LocalIndex.h"

#include <sqlite3.h>

RawSearch::RawSearch(const QString &path)
{
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_prepare_v2(db, LocalIndex::searchStatementSQL, -1, &st, nullptr);
}

RawSearch::~RawSearch()
{
    sqlite3_finalize(st);
    sqlite3_close(db);
}

QStringList RawSearch::search(const SearchText &query, int limit)
{
    QStringList ids;
    const QByteArray match = LocalIndex::matchText(query).toUtf8();
    // `st` is null when opening or preparing failed; the answer is then an empty list.
    if (match.isEmpty() || !st)
        return ids;
    sqlite3_bind_text(st, 1, match.constData(), int(match.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, limit);
    while (sqlite3_step(st) == SQLITE_ROW)
        ids << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_reset(st);
    return ids;
}
