#pragma once
#include "Search/SearchText.h"

#include <QString>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;

// The index's own search statement run bare, on a second connection to the
// same file: what every faster path must answer alike, and the floor it is
// timed against (the tests and the benchmarks).
class RawSearch
{
public:
    explicit RawSearch(const QString &path);
    ~RawSearch();
    RawSearch(const RawSearch &) = delete;
    RawSearch &operator=(const RawSearch &) = delete;

    QStringList search(const SearchText &query, int limit);

private:
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
};
