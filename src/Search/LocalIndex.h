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
    // opened. A file that is no database is moved aside to path + ".bad"
    // (logged) and an empty index takes its place, so the next download
    // rebuilds it. A file with no room to write beside it is read in place:
    // see readOnly().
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

    // The stored records in rebuild order; nothing when no row decodes. A
    // file that fails SQLite's check of every page, or has more than a few
    // rows that do not decode, is damaged: moved aside as by open(), and the
    // result is nothing. A rebuild that meets damage does the same and then
    // writes the new catalogue into the empty file.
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

    // Whether the file was opened without room to write (a full disk): it is
    // searched as it stands, and the next rebuild first tries a usual opening.
    bool readOnly();

    // The FTS5 query for a text: each word's original span as a quoted prefix
    // phrase, so the index's own tokenizer folds query and stored text alike
    // (our fold cannot promise FTS5's for every script). Empty when the text
    // has no tokens.
    static QString matchText(const SearchText &query);

    // The search statement: ?1 the match text, ?2 the limit.
    static const char *const searchStatementSQL;

private:
    enum class Opened { usual, inPlace, damaged, noRoom, failed };

    explicit LocalIndex(const QString &path);
    bool connect();
    Opened tryOpen(bool readInPlace, QString &why);
    void disconnect();
    void moveAside(const QString &why);
    void repair(const QString &why, std::uint64_t since);
    bool rebuildOnce(const MemeCatalogue &memes, const QString &signature, QString &damage);
    void loadTermsInBackground();
    QStringList searchSQL(const QString &match, int limit);

    const QString path;
    std::mutex rebuilding;
    std::mutex lock;
    // Held while a background load or check has the file open on a
    // connection of its own.
    const std::shared_ptr<std::mutex> loading = std::make_shared<std::mutex>();
    // Everything below is guarded by the lock once the index is shared; db,
    // wal and inPlace change only under `rebuilding` too, so a rebuild reads
    // them without the lock.
    sqlite3 *db = nullptr;
    bool wal = false; // a rebuild may write beside searches
    bool inPlace = false; // no room to write: read alone, changing nothing
    sqlite3_stmt *searchStatement = nullptr; // prepared once
    std::unique_ptr<TermIndex::Tokenizer> tokenizer;
    std::unique_ptr<const TermIndex> terms;
    std::uint64_t generation = 0; // counts committed rebuilds
};
