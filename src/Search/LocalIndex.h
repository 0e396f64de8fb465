#pragma once
#include "Search/Meme.h"
#include "Search/MemeCatalogue.h"
#include "Search/SearchText.h"
#include "Search/TermIndex.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The catalogue on disk: every record as a JSON row, an FTS5 index of its
// text fields, the signature of the catalogue it was built from and the
// in-memory copy of the index that answers keystrokes. A rebuild writes on a
// second connection: searches go on answering from the catalogue as it was
// until the new one has committed.
class LocalIndex : public std::enable_shared_from_this<LocalIndex> {
public:
    // Opens (creating when missing) the SQLite file; nothing when it cannot be
    // opened. A file that opens but is no database still gives an index whose
    // statements fail (logged): searches find nothing, loadCached() is empty.
    static std::shared_ptr<LocalIndex> open(const QString &path);
    ~LocalIndex();
    LocalIndex(const LocalIndex &) = delete;
    LocalIndex &operator=(const LocalIndex &) = delete;

    // Replaces the stored catalogue and its signature in one transaction. A
    // failure rolls everything back, the old signature included, so the next
    // start rebuilds again; false then. One rebuild at a time.
    bool rebuild(const MemeCatalogue &memes, const QString &signature);
    bool rebuild(const QList<Meme> &memes, const QString &signature)
    {
        return rebuild(*MemeCatalogue::of(memes), signature);
    }

    // The stored records in rebuild order; nothing when no row decodes.
    std::shared_ptr<const MemeCatalogue> loadCached();

    // Matching ids, best first, at most `limit`. Answered from an in-memory
    // copy of the full-text table when one is loaded (same ranking), else by
    // SQLite.
    QStringList search(const SearchText &query, int limit);

    // Whether searches run on the in-memory copy (an opened file reads the
    // copy stored with its catalogue, or cuts one from the table in the
    // background when there is none; tests and diagnostics).
    bool searchesInMemory();

    std::optional<QString> signature();

    // The FTS5 query for a text: each word's original span as a quoted prefix
    // phrase, so the index's own tokenizer folds query and stored text alike
    // (our fold cannot promise FTS5's for every script). Empty when the text
    // has no tokens.
    static QString matchText(const SearchText &query);

    // The search statement: ?1 the match text, ?2 the limit.
    static const char *const searchStatementSQL;

private:
    LocalIndex(sqlite3 *db, const QString &path);
    void loadTermsInBackground();
    QStringList searchSQL(const QString &match, int limit);

    const QString path;
    sqlite3 *db;
    bool wal = false; // a rebuild may write beside searches
    std::mutex rebuilding;
    std::mutex lock;
    // Everything below is guarded by the lock.
    sqlite3_stmt *searchStatement = nullptr; // prepared once
    std::unique_ptr<TermIndex::Tokenizer> tokenizer;
    std::unique_ptr<const TermIndex> terms;
    std::uint64_t generation = 0; // counts committed rebuilds
};
