#include "Search/LocalIndex.h"

#include "Platform/Dispatch.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

const char *const LocalIndex::searchStatementSQL =
    "SELECT id FROM fts WHERE fts MATCH ?1\n"
    "ORDER BY bm25(fts, 5, 4, 3, 3, 2, 1, 0, 0), CAST(popularity AS INTEGER) DESC LIMIT ?2";

namespace {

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

bool bindText(sqlite3_stmt *st, int index, const QByteArray &utf8)
{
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
    return int(std::clamp<std::int64_t>(p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

struct Statement {
    sqlite3_stmt *st = nullptr;
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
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
        }
    }
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
};

std::optional<QString> scalar(sqlite3 *db, const char *sql)
{
    Statement q(db, sql);
    if (!q || sqlite3_step(q.st) != SQLITE_ROW || sqlite3_column_type(q.st, 0) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q.st, 0)),
                             sqlite3_column_bytes(q.st, 0));
}

QByteArray columnBytes(sqlite3_stmt *st, int column)
{
    return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, column)), sqlite3_column_bytes(st, column));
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
    if (!q || !bindText(q.st, 1, signature)
        || sqlite3_bind_blob64(q.st, 2, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_STATIC) != SQLITE_OK
        || sqlite3_step(q.st) != SQLITE_DONE)
        logError(db, sql);
}

// The copy stored with the current signature; nothing when there is none.
std::unique_ptr<const TermIndex> storedTerms(sqlite3 *db)
{
    Statement q(db, "SELECT t.rowid FROM terms t, meta m WHERE m.k = 'sig' AND t.sig = m.v");
    if (!q || sqlite3_step(q.st) != SQLITE_ROW)
        return nullptr;
    sqlite3_blob *blob = nullptr;
    if (sqlite3_blob_open(db, "main", "terms", "data", sqlite3_column_int64(q.st, 0), 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return nullptr;
    }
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
    if (!tokenizer || !exec(reader.db, "BEGIN"))
        return nullptr;
    const std::optional<QString> signature = scalar(reader.db, kSignatureSQL);
    TermIndex::Builder builder(*tokenizer);
    Statement q(reader.db, "SELECT ocr_text, template, keywords, use_cases, emotions, description, id, "
                           "CAST(popularity AS INTEGER) FROM fts ORDER BY rowid");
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
    sqlite3_reset(q.st);
    exec(reader.db, "COMMIT");
    if (!modelled || rc != SQLITE_DONE)
        return nullptr;
    auto loaded = builder.finish();
    // The next opening reads it whole. A rebuild in between has stored its own.
    if (loaded && signature && exec(reader.db, "BEGIN IMMEDIATE")) {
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
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    std::shared_ptr<LocalIndex> index(new LocalIndex(db, path));
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    exec(db, "CREATE TABLE IF NOT EXISTS memes(id TEXT PRIMARY KEY, json BLOB NOT NULL)");
    exec(db, "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT)");
    exec(db, "CREATE VIRTUAL TABLE IF NOT EXISTS fts USING fts5(\n"
             "  ocr_text, template, keywords, use_cases, emotions, description,\n"
             "  id UNINDEXED, popularity UNINDEXED,\n"
             "  tokenize='unicode61 remove_diacritics 2', prefix='1 2 3')");
    // The in-memory copy of fts for the catalogue named by sig.
    exec(db, "CREATE TABLE IF NOT EXISTS terms(sig TEXT NOT NULL, data BLOB NOT NULL)");
    // Write-ahead logging lets a rebuild write on a second connection while
    // this one goes on reading the catalogue as it was.
    index->wal = scalar(db, "PRAGMA journal_mode") == QLatin1String("wal");
    index->tokenizer = TermIndex::Tokenizer::create(db);
    if (index->tokenizer) {
        if (auto stored = storedTerms(db))
            index->terms = std::move(stored);
        else if (!scalar(db, "SELECT 1 FROM fts LIMIT 1"))
            index->terms = TermIndex::Builder(*index->tokenizer).finish();
        else if (index->wal)
            index->loadTermsInBackground();
    }
    return index;
}

void LocalIndex::loadTermsInBackground()
{
    Dispatch::async(Dispatch::QoS::utility, [weak = weak_from_this(), path = path, since = generation] {
        auto loaded = loadTerms(path);
        const auto self = weak.lock();
        if (!loaded || !self)
            return;
        std::lock_guard guard(self->lock);
        if (self->generation == since && !self->terms)
            self->terms = std::move(loaded);
    });
}

LocalIndex::LocalIndex(sqlite3 *db, const QString &path)
    : path(path), db(db)
{
}

LocalIndex::~LocalIndex()
{
    sqlite3_finalize(searchStatement);
    sqlite3_close(db);
}

bool LocalIndex::rebuild(const MemeCatalogue &memes, const QString &signature)
{
    std::lock_guard one(rebuilding);
    Connection writer(path, SQLITE_OPEN_READWRITE);
    if (!writer.db)
        return false;
    sqlite3 *w = writer.db;
    sqlite3_extended_result_codes(w, 1);
    // The only other writer is a background load storing its copy, briefly.
    if (wal)
        sqlite3_busy_timeout(w, 5000);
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

    bool ok = exec(w, "DELETE FROM memes") && exec(w, "DELETE FROM fts") && exec(w, "DELETE FROM terms");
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
        ok = sig && bindText(sig.st, 1, signature) && sqlite3_step(sig.st) == SQLITE_DONE;
        if (!ok)
            logError(w, sigSQL);
    }
    if (ok)
        ok = exec(w, "COMMIT");
    // The old catalogue and signature stay: a broken rebuild is tried again
    // on the next new download instead of being trusted.
    if (!ok) {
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
    // The rows go into the catalogue as stored, and are checked after.
    MemeCatalogue::Builder out;
    {
        std::lock_guard guard(lock);
        Statement q(db, "SELECT id, json FROM memes");
        if (!q)
            return nullptr;
        while (sqlite3_step(q.st) == SQLITE_ROW) {
            const int n = sqlite3_column_bytes(q.st, 1);
            const void *bytes = sqlite3_column_blob(q.st, 1);
            if (!bytes || n <= 0)
                continue;
            out.add(QString::fromUtf8(columnBytes(q.st, 0)), std::string_view(static_cast<const char *>(bytes), size_t(n)));
        }
    }
    const std::shared_ptr<const MemeCatalogue> all = out.finish();
    const std::vector<char> good = decodable(*all);
    if (std::find(good.cbegin(), good.cend(), 0) == good.cend())
        return all->size() > 0 ? all : nullptr;
    // A row that does not decode is skipped.
    MemeCatalogue::Builder kept;
    for (qsizetype i = 0; i < all->size(); ++i)
        if (good[size_t(i)])
            kept.add(all->id(i), all->json(i));
    if (kept.size() == 0)
        return nullptr;
    return kept.finish();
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
    if (query.isEmpty() || limit <= 0)
        return {};

    std::lock_guard guard(lock);
    if (terms && tokenizer)
        if (auto ids = terms->search(*tokenizer, query.words(), limit))
            return *ids;
    return searchSQL(matchText(query), limit);
}

QStringList LocalIndex::searchSQL(const QString &match, int limit)
{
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
