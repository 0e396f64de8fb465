#include "Search/LocalIndex.h"

#include "Platform/Dispatch.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <unistd.h>

// bm25() gives better matches smaller values, so ascending order puts the best first, and
// popularity only breaks ties. The eight weights follow the column order of fts: ocr_text counts
// 5, description 1, and the two unindexed columns 0.
const char *const LocalIndex::searchStatementSQL =
    "SELECT id FROM fts WHERE fts MATCH ?1\n"
    "ORDER BY bm25(fts, 5, 4, 3, 3, 2, 1, 0, 0), CAST(popularity AS INTEGER) DESC LIMIT ?2";

namespace {

// Rows a rebuild wrote that no longer read back: past this many the file is
// damaged, not merely older than this program.
constexpr int kUnreadableRowsTolerated = 3;

bool isDamage(int code)
{
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

// The log or its index cannot grow: a full disk, a file size limit.
bool isNoRoom(int code)
{
    return (code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_FULL;
}

void logFailure(const char *message, const char *sql)
{
    SystemLog::line(QStringLiteral("sqlite: ") + QString::fromUtf8(message ? message : "") + QStringLiteral(" in ")
                    + QString::fromUtf8(sql).left(60));
}

void logError(sqlite3 *db, const char *sql)
{
    logFailure(sqlite3_errmsg(db), sql);
}

bool exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    logFailure(error, sql);
    sqlite3_free(error);
    return false;
}

// Another connection may hold the file for a moment: the last one closing
// checkpoints under an exclusive lock, a rebuild commits. Every connection
// waits for it rather than reading a locked file as an empty one.
constexpr int kBusyTimeoutMs = 5000;

bool bindText(sqlite3_stmt *st, int index, const QByteArray &utf8)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which the overload below needs: its UTF-8
    // buffer is gone once the call returns.
    return sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool bindText(sqlite3_stmt *st, int index, const QString &text)
{
    return bindText(st, index, text.toUtf8());
}

QString joined(const QStringList &list)
{
    return list.join(QLatin1Char(' '));
}

// The full-text row keeps popularity in 32 bits; a larger catalogue value
// still sorts as the most (or least) popular rather than wrapping.
int popularity32(const Meme &m)
{
    const std::int64_t p = m.popularity.value_or(0);
    // 5,000,000,000 becomes 2,147,483,647; a plain cast would give 705,032,704 and rank it below
    // 1,000,000,000.
    return int(std::clamp<std::int64_t>(p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

struct Statement {
    sqlite3_stmt *st = nullptr;
    Statement(sqlite3 *db, const char *sql)
    {
        if (db && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            st = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(st); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    explicit operator bool() const { return st != nullptr; }
};

struct Connection {
    sqlite3 *db = nullptr;
    Connection(const QString &path, int flags)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
            logFailure(db ? sqlite3_errmsg(db) : nullptr, "open");
            sqlite3_close(db);
            db = nullptr;
        } else {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
        }
    }
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
};

// The first column of the first row as text. No row, an SQL NULL and a failed statement all give
// nothing, so callers cannot tell them apart.
std::optional<QString> scalar(sqlite3 *db, const char *sql)
{
    Statement q(db, sql);
    if (!q || sqlite3_step(q.st) != SQLITE_ROW || sqlite3_column_type(q.st, 0) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q.st, 0)),
                             sqlite3_column_bytes(q.st, 0));
}

// Only a query that ran to its end without a row: a failed one is not empty.
bool noRow(sqlite3 *db, const char *sql)
{
    Statement q(db, sql);
    return q && sqlite3_step(q.st) == SQLITE_DONE;
}

QByteArray columnBytes(sqlite3_stmt *st, int column)
{
    return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, column)), sqlite3_column_bytes(st, column));
}

// Why the file fails SQLite's check; nothing when it passes, or when it cannot
// be read for another reason (the reads after it meet that).
std::optional<QString> damageFound(sqlite3 *db)
{
    Statement q(db, "PRAGMA quick_check");
    if (!q)
        return db && isDamage(sqlite3_errcode(db)) ? std::optional(QString::fromUtf8(sqlite3_errmsg(db))) : std::nullopt;
    const int rc = sqlite3_step(q.st);
    if (rc != SQLITE_ROW)
        return isDamage(rc) ? std::optional(QString::fromUtf8(sqlite3_errstr(rc))) : std::nullopt;
    const QString verdict = QString::fromUtf8(columnBytes(q.st, 0));
    if (verdict == QLatin1String("ok"))
        return std::nullopt;
    return verdict.section(QLatin1Char('\n'), 0, 0);
}

const char *const kSignatureSQL = "SELECT v FROM meta WHERE k='sig'";

// Whether each record decodes and names the id it is stored under. Decoding
// is most of loading a large catalogue, so every core takes a share.
std::vector<char> decodable(const MemeCatalogue &catalogue)
{
    const size_t count = size_t(catalogue.size());
    std::vector<char> good(count, 0);
    constexpr size_t chunk = 512;
    std::atomic<size_t> next{0};
    const auto decode = [&] {
        for (size_t start; (start = next.fetch_add(chunk)) < count;)
            for (size_t i = start; i < std::min(start + chunk, count); ++i) {
                const std::string_view json = catalogue.json(qsizetype(i));
                const auto m = Meme::decode(QByteArray::fromRawData(json.data(), qsizetype(json.size())));
                const QByteArray id = m ? m->id.toUtf8() : QByteArray();
                good[i] = m && std::string_view(id.constData(), size_t(id.size())) == catalogue.idUtf8(qsizetype(i));
            }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t helpers = std::min<size_t>(std::min(cores, 8u) - 1, count / (4 * chunk));
    std::vector<std::thread> threads;
    for (size_t k = 0; k < helpers; ++k)
        threads.emplace_back(decode);
    decode();
    for (std::thread &t : threads)
        t.join();
    return good;
}

// Stores the copy of the catalogue with that signature, in the caller's
// transaction. Only a cache: a failure is logged and costs the next opening
// a slower load.
void storeTerms(sqlite3 *db, const QString &signature, const TermIndex &terms)
{
    const char *sql = "INSERT INTO terms(sig, data) VALUES(?1, ?2)";
    Statement q(db, sql);
    const QByteArray &bytes = terms.bytes();
    // SQLITE_STATIC avoids copying the blob; `terms` outlives the statement here.
    if (!q || !bindText(q.st, 1, signature)
        || sqlite3_bind_blob64(q.st, 2, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_STATIC) != SQLITE_OK
        || sqlite3_step(q.st) != SQLITE_DONE)
        logError(db, sql);
}

// The copy stored with the current signature; nothing when there is none.
std::unique_ptr<const TermIndex> storedTerms(sqlite3 *db)
{
    // Matching on the signature passes over a copy left from another catalogue.
    Statement q(db, "SELECT t.rowid FROM terms t, meta m WHERE m.k = 'sig' AND t.sig = m.v");
    if (!q || sqlite3_step(q.st) != SQLITE_ROW)
        return nullptr;
    sqlite3_blob *blob = nullptr;
    if (sqlite3_blob_open(db, "main", "terms", "data", sqlite3_column_int64(q.st, 0), 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return nullptr;
    }
    // The blob is read straight into the buffer that TermIndex takes over.
    QByteArray bytes(sqlite3_blob_bytes(blob), Qt::Uninitialized);
    const bool read = sqlite3_blob_read(blob, bytes.data(), int(bytes.size()), 0) == SQLITE_OK;
    sqlite3_blob_close(blob);
    return read ? TermIndex::fromBytes(std::move(bytes)) : nullptr;
}

// Cuts the stored full-text rows into a copy, on a connection of its own, and
// stores the copy when the catalogue has not changed meanwhile.
std::unique_ptr<const TermIndex> loadTerms(const QString &path)
{
    Connection reader(path, SQLITE_OPEN_READWRITE);
    if (!reader.db)
        return nullptr;
    auto tokenizer = TermIndex::Tokenizer::create(reader.db);
    // One transaction makes the signature and the rows come from the same snapshot, even when a
    // rebuild commits midway.
    if (!tokenizer || !exec(reader.db, "BEGIN"))
        return nullptr;
    const std::optional<QString> signature = scalar(reader.db, kSignatureSQL);
    TermIndex::Builder builder(*tokenizer);
    Statement q(reader.db, "SELECT ocr_text, template, keywords, use_cases, emotions, description, id, "
                           "CAST(popularity AS INTEGER) FROM fts ORDER BY rowid");
    // Starting as an error covers a statement that did not prepare; only SQLITE_DONE, every row
    // read, lets the copy be built.
    int rc = SQLITE_ERROR;
    bool modelled = true;
    while (q && modelled && (rc = sqlite3_step(q.st)) == SQLITE_ROW) {
        // A row our own rebuild could not have written stays with SQL.
        modelled = sqlite3_column_type(q.st, 6) == SQLITE_TEXT && sqlite3_column_type(q.st, 7) == SQLITE_INTEGER;
        QByteArray columns[6];
        for (int c = 0; c < 6; ++c)
            columns[c] = columnBytes(q.st, c);
        modelled = modelled && builder.add(columns, columnBytes(q.st, 6), sqlite3_column_int64(q.st, 7));
    }
    // Ends the read, so that the check below sees the newest signature and not the old snapshot.
    sqlite3_reset(q.st);
    exec(reader.db, "COMMIT");
    if (!modelled || rc != SQLITE_DONE)
        return nullptr;
    auto loaded = builder.finish();
    // The next opening reads it whole. A rebuild in between has stored its own.
    if (loaded && signature && exec(reader.db, "BEGIN IMMEDIATE")) {
        // BEGIN IMMEDIATE already holds the write lock, so no rebuild can commit between this
        // comparison and the insert.
        if (scalar(reader.db, kSignatureSQL) == signature && exec(reader.db, "DELETE FROM terms"))
            storeTerms(reader.db, *signature, *loaded);
        exec(reader.db, "COMMIT");
    }
    return loaded;
}

} // namespace

std::shared_ptr<LocalIndex> LocalIndex::open(const QString &path)
{
    Paths::makeFolder(QFileInfo(path).absolutePath()); // the open below decides
    std::shared_ptr<LocalIndex> index(new LocalIndex(path));
    if (!index->connect())
        return nullptr;
    return index;
}

bool LocalIndex::connect()
{
    QString why;
    Opened opened = tryOpen(false, why);
    if (opened == Opened::damaged) {
        disconnect();
        // Unmoved, it opens as it is: its statements fail and are logged.
        moveAside(why);
        opened = tryOpen(false, why);
    }
    if (opened == Opened::noRoom) {
        disconnect();
        SystemLog::line(QStringLiteral("local index: no room to write (") + why
                        + QStringLiteral("), searching it as it stands"));
        opened = tryOpen(true, why);
    }
    if (opened == Opened::failed)
        return false;
    inPlace = opened == Opened::inPlace;
    // Write-ahead logging lets a rebuild write on a second connection while
    // this one goes on reading the catalogue as it was.
    wal = !inPlace && scalar(db, "PRAGMA journal_mode") == QLatin1String("wal");
    tokenizer = TermIndex::Tokenizer::create(db);
    if (tokenizer) {
        if (auto stored = storedTerms(db))
            terms = std::move(stored);
        else if (noRow(db, "SELECT 1 FROM fts LIMIT 1"))
            terms = TermIndex::Builder(*tokenizer).finish();
        else if (wal)
            loadTermsInBackground();
    }
    return true;
}

LocalIndex::Opened LocalIndex::tryOpen(bool readInPlace, QString &why)
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        return Opened::failed;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    const auto failure = [&] {
        why = QString::fromUtf8(sqlite3_errmsg(db));
        const int code = sqlite3_extended_errcode(db);
        return isDamage(code) ? Opened::damaged : !readInPlace && isNoRoom(code) ? Opened::noRoom : Opened::usual;
    };
    if (readInPlace) {
        // An exclusive lock keeps the log's index in memory, so reading
        // needs no room; nothing else writes the file meanwhile.
        exec(db, "PRAGMA locking_mode=EXCLUSIVE");
        exec(db, "PRAGMA query_only=1");
    } else {
        if (!exec(db, "PRAGMA journal_mode=WAL"))
            if (const Opened opened = failure(); opened != Opened::usual)
                return opened;
        exec(db, "PRAGMA synchronous=NORMAL");
    }
    // Reads the header and the schema, before anything is created: a file
    // that is no database is kept as it is. The whole file is checked when
    // the catalogue is read.
    if (!scalar(db, "SELECT count(*) FROM sqlite_schema"))
        if (const Opened opened = failure(); opened != Opened::usual)
            return opened;
    if (readInPlace)
        return Opened::inPlace;
    exec(db, "CREATE TABLE IF NOT EXISTS memes(id TEXT PRIMARY KEY, json BLOB NOT NULL)");
    exec(db, "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT)");
    exec(db, "CREATE VIRTUAL TABLE IF NOT EXISTS fts USING fts5(\n"
             "  ocr_text, template, keywords, use_cases, emotions, description,\n"
             "  id UNINDEXED, popularity UNINDEXED,\n"
             "  tokenize='unicode61 remove_diacritics 2', prefix='1 2 3')");
    // The in-memory copy of fts for the catalogue named by sig.
    exec(db, "CREATE TABLE IF NOT EXISTS terms(sig TEXT NOT NULL, data BLOB NOT NULL)");
    return Opened::usual;
}

void LocalIndex::disconnect()
{
    sqlite3_finalize(std::exchange(searchStatement, nullptr));
    tokenizer.reset();
    terms.reset();
    ++generation; // a copy still being cut is of the file before
    sqlite3_close(std::exchange(db, nullptr));
}

void LocalIndex::moveAside(const QString &why)
{
    const QByteArray from = QFile::encodeName(path), to = QFile::encodeName(path + QStringLiteral(".bad"));
    // The log belongs to its file: an older copy's must not join this one.
    for (const char *companion : {"-wal", "-shm"})
        ::unlink(to + companion);
    const QString name = QFileInfo(path).fileName();
    if (::rename(from.constData(), to.constData()) != 0) {
        SystemLog::line(QStringLiteral("local index ") + name + QStringLiteral(" damaged (") + why
                        + QStringLiteral(") and not moved aside: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    for (const char *companion : {"-wal", "-shm"})
        ::rename(from + companion, to + companion);
    SystemLog::line(QStringLiteral("local index ") + name + QStringLiteral(" damaged (") + why
                    + QStringLiteral("): kept as ") + name + QStringLiteral(".bad, starting an empty one"));
}

void LocalIndex::repair(const QString &why, std::uint64_t since)
{
    std::lock_guard guard(lock);
    if (generation != since)
        return; // the file read as damaged has been replaced meanwhile
    // No other connection of ours may hold the file while it moves: closing
    // it would remove the new file's log by name.
    std::lock_guard loader(*loading);
    disconnect();
    moveAside(why);
    connect();
}

void LocalIndex::loadTermsInBackground()
{
    Dispatch::async(Dispatch::QoS::utility, [weak = weak_from_this(), path = path, since = generation,
                                             loading = loading] {
        std::unique_lock cutting(*loading);
        auto loaded = loadTerms(path);
        cutting.unlock();
        const auto self = weak.lock();
        if (!loaded || !self)
            return;
        std::lock_guard guard(self->lock);
        if (self->generation == since && !self->terms)
            self->terms = std::move(loaded);
    });
}

LocalIndex::LocalIndex(const QString &path)
    : path(path)
{
}

LocalIndex::~LocalIndex()
{
    disconnect();
}

bool LocalIndex::rebuild(const MemeCatalogue &memes, const QString &signature)
{
    std::lock_guard one(rebuilding);
    std::uint64_t since = 0;
    {
        // Room may have come back since the file was opened in place; until
        // then its lock keeps every writer out.
        std::lock_guard guard(lock);
        if (inPlace) {
            disconnect();
            connect();
        }
        if (inPlace || !db)
            return false;
        since = generation;
    }
    QString damage;
    if (rebuildOnce(memes, signature, damage))
        return true;
    if (damage.isEmpty())
        return false;
    repair(damage, since);
    return rebuildOnce(memes, signature, damage);
}

bool LocalIndex::rebuildOnce(const MemeCatalogue &memes, const QString &signature, QString &damage)
{
    Connection writer(path, SQLITE_OPEN_READWRITE);
    if (!writer.db)
        return false;
    sqlite3 *w = writer.db;
    sqlite3_extended_result_codes(w, 1);
    exec(w, "PRAGMA synchronous=NORMAL");
    const auto buildTokenizer = TermIndex::Tokenizer::create(w);
    std::optional<TermIndex::Builder> builder;
    if (buildTokenizer)
        builder.emplace(*buildTokenizer);

    // Without write-ahead logging a search would see the rebuild half done.
    std::unique_lock searches(lock, std::defer_lock);
    if (!wal)
        searches.lock();
    if (!exec(w, "BEGIN"))
        return false; // outside a transaction every delete would stick

    int failure = SQLITE_OK; // the first failing statement's
    const auto ran = [&](bool done) {
        if (!done && failure == SQLITE_OK)
            failure = sqlite3_extended_errcode(w);
        return done;
    };
    bool ok = ran(exec(w, "DELETE FROM memes")) && ran(exec(w, "DELETE FROM fts")) && ran(exec(w, "DELETE FROM terms"));
    std::unique_ptr<const TermIndex> fresh;
    {
        const char *memeSQL = "INSERT INTO memes(id, json) VALUES(?1, ?2)";
        const char *ftsSQL = "INSERT INTO fts VALUES(?1,?2,?3,?4,?5,?6,?7,?8)";
        Statement memeRow(w, memeSQL);
        Statement ftsRow(w, ftsSQL);
        if (ok && !(memeRow && ftsRow)) {
            logError(w, memeRow ? ftsSQL : memeSQL);
            ok = false;
        }
        for (qsizetype i = 0; ok && i < memes.size(); ++i) {
            const Meme m = memes.at(i);
            const std::string_view json = memes.json(i);
            const QByteArray id = m.id.toUtf8();
            bindText(memeRow.st, 1, id);
            sqlite3_bind_blob(memeRow.st, 2, json.data(), int(json.size()), SQLITE_TRANSIENT);
            int rc = sqlite3_step(memeRow.st);
            sqlite3_reset(memeRow.st);
            // A repeated id keeps its first JSON row; its text is still indexed.
            if (rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT_PRIMARYKEY) {
                logError(w, memeSQL);
                failure = rc;
                ok = false;
                break;
            }
            const QByteArray columns[6] = {m.ocr_text.toUtf8(),          m.template_.toUtf8(),
                                           joined(m.keywords).toUtf8(),  joined(m.use_cases).toUtf8(),
                                           joined(m.emotions).toUtf8(), m.description.toUtf8()};
            for (int c = 0; c < 6; ++c)
                bindText(ftsRow.st, c + 1, columns[c]);
            bindText(ftsRow.st, 7, id);
            sqlite3_bind_int(ftsRow.st, 8, popularity32(m));
            rc = sqlite3_step(ftsRow.st);
            sqlite3_reset(ftsRow.st);
            if (rc != SQLITE_DONE) {
                logError(w, ftsSQL);
                failure = rc;
                ok = false;
            }
            if (builder)
                builder->add(columns, id, popularity32(m));
        }
    }
    if (ok && builder && (fresh = builder->finish()))
        storeTerms(w, signature, *fresh);
    if (ok) {
        const char *sigSQL = "INSERT OR REPLACE INTO meta(k, v) VALUES('sig', ?1)";
        Statement sig(w, sigSQL);
        ok = ran(sig && bindText(sig.st, 1, signature) && sqlite3_step(sig.st) == SQLITE_DONE);
        if (!ok)
            logError(w, sigSQL);
    }
    if (ok)
        ok = ran(exec(w, "COMMIT"));
    // The old catalogue and signature stay: a broken rebuild is tried again
    // on the next new download instead of being trusted.
    if (!ok) {
        if (isDamage(failure))
            damage = QString::fromUtf8(sqlite3_errstr(failure));
        if (!sqlite3_get_autocommit(w))
            exec(w, "ROLLBACK");
        return false;
    }
    if (!searches.owns_lock())
        searches.lock();
    const auto old = std::exchange(terms, std::move(fresh));
    ++generation;
    searches.unlock();
    return true; // the old copy is freed outside the lock
}

std::shared_ptr<const MemeCatalogue> LocalIndex::loadCached()
{
    std::uint64_t since = 0;
    bool beside = false;
    {
        std::lock_guard guard(lock);
        since = generation;
        beside = wal;
    }
    // Every page of every table, not only the records read below; beside
    // searches when the log lets a second connection read.
    std::optional<QString> damage;
    if (beside) {
        std::lock_guard cutting(*loading);
        Connection reader(path, SQLITE_OPEN_READWRITE);
        damage = damageFound(reader.db);
    }
    // The rows go into the catalogue as stored, and are decoded after.
    MemeCatalogue::Builder out;
    int unreadable = 0;
    {
        std::lock_guard guard(lock);
        if (generation != since)
            damage.reset(); // checked a file that has been replaced
        else if (!beside)
            damage = damageFound(db);
        since = generation;
        Statement q(db, "SELECT id, json FROM memes");
        if (!damage && !q)
            return nullptr;
        int rc = SQLITE_OK;
        while (!damage && (rc = sqlite3_step(q.st)) == SQLITE_ROW) {
            const int n = sqlite3_column_bytes(q.st, 1);
            const void *bytes = sqlite3_column_blob(q.st, 1);
            if (bytes && n > 0)
                out.add(QString::fromUtf8(columnBytes(q.st, 0)), std::string_view(static_cast<const char *>(bytes), size_t(n)));
            else
                ++unreadable;
        }
        if (!damage && isDamage(rc))
            damage = QString::fromUtf8(sqlite3_errstr(rc));
    }
    std::shared_ptr<const MemeCatalogue> records;
    if (!damage) {
        records = out.finish();
        const std::vector<char> good = decodable(*records);
        const auto bad = std::count(good.cbegin(), good.cend(), 0);
        unreadable += int(bad);
        if (unreadable > kUnreadableRowsTolerated) {
            damage = QString::number(unreadable) + QStringLiteral(" records do not decode");
        } else if (bad > 0) {
            MemeCatalogue::Builder kept;
            for (qsizetype i = 0; i < records->size(); ++i)
                if (good[size_t(i)])
                    kept.add(records->id(i), records->json(i));
            records = kept.finish();
        }
    }
    if (!damage)
        return records->size() > 0 ? records : nullptr;
    // Not under the lock: the repair waits for a running rebuild first.
    std::lock_guard one(rebuilding);
    repair(*damage, since);
    return nullptr;
}

bool LocalIndex::readOnly()
{
    std::lock_guard guard(lock);
    return inPlace;
}

std::optional<QString> LocalIndex::signature()
{
    std::lock_guard guard(lock);
    return scalar(db, kSignatureSQL);
}

QString LocalIndex::matchText(const SearchText &query)
{
    QStringList terms;
    for (QString word : query.words()) {
        // Doubling quotes keeps the phrase closed: a"b becomes "a""b"*. The words deploy and fri
        // give "deploy"* "fri"*, which FTS5 reads as both being required.
        word.replace(QLatin1Char('"'), QLatin1String("\"\""));
        terms << QLatin1Char('"') + word + QLatin1String("\"*");
    }
    return terms.join(QLatin1Char(' '));
}

bool LocalIndex::searchesInMemory()
{
    std::lock_guard guard(lock);
    return terms != nullptr;
}

QStringList LocalIndex::search(const SearchText &query, int limit)
{
    // SQLite takes a negative LIMIT as no limit, so such values are stopped here.
    if (query.isEmpty() || limit <= 0)
        return {};

    std::lock_guard guard(lock);
    // The copy may decline by returning nothing, which differs from an empty list; then SQL
    // answers.
    if (terms && tokenizer)
        if (auto ids = terms->search(*tokenizer, query.words(), limit))
            return *ids;
    return searchSQL(matchText(query), limit);
}

QStringList LocalIndex::searchSQL(const QString &match, int limit)
{
    if (!db)
        return {};
    if (!searchStatement && sqlite3_prepare_v2(db, LocalIndex::searchStatementSQL, -1, &searchStatement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(searchStatement);
        searchStatement = nullptr;
        return {};
    }
    sqlite3_stmt *st = searchStatement;
    QStringList ids;
    if (bindText(st, 1, match) && sqlite3_bind_int(st, 2, limit) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            if (!text)
                break;
            ids << QString::fromUtf8(text, sqlite3_column_bytes(st, 0));
        }
    }
    // Reset at once: a statement left mid-way would hold a read transaction.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return ids;
}
