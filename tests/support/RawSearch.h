#pragma once
#include "Search/LocalIndex.h"

#include <QString>
#include <QStringList>

#include <sqlite3.h>

// The index's own search statement run bare, on a second connection to the
// same file: what every faster path must answer alike, and the floor it is
// timed against.
class RawSearch
{
public:
    explicit RawSearch(const QString &path)
    {
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_prepare_v2(db, LocalIndex::searchStatementSQL, -1, &st, nullptr);
    }
    ~RawSearch()
    {
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    RawSearch(const RawSearch &) = delete;
    RawSearch &operator=(const RawSearch &) = delete;

    QStringList search(const QString &query, int limit)
    {
        QStringList ids;
        const QByteArray match = LocalIndex::matchText(query).toUtf8();
        if (match.isEmpty())
            return ids;
        sqlite3_bind_text(st, 1, match.constData(), int(match.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, limit);
        while (sqlite3_step(st) == SQLITE_ROW)
            ids << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_reset(st);
        return ids;
    }

private:
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
};
