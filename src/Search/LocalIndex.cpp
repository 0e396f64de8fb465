#include "Search/LocalIndex.h"

#include "Platform/Dispatch.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "Platform/Text.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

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

bool bindText(sqlite3_stmt *st, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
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

// The original text of each query word: FTS5's tokenizer folds it as it
// folded the stored text, which our own fold cannot promise for every script.
QStringList rawWords(const QString &query)
{
    QStringList out;
    for (const Text::Word &w : Text::words(query))
        out << query.mid(w.start, w.length);
    return out;
}

TermIndex::Row termRow(const Meme &m)
{
    TermIndex::Row row;
    row.columns[0] = m.ocr_text.toUtf8();
    row.columns[1] = m.template_.toUtf8();
    row.columns[2] = joined(m.keywords).toUtf8();
    row.columns[3] = joined(m.use_cases).toUtf8();
    row.columns[4] = joined(m.emotions).toUtf8();
    row.columns[5] = m.description.toUtf8();
    row.id = m.id;
    row.popularity = popularity32(m);
    return row;
}

QByteArray columnBytes(sqlite3_stmt *st, int column)
{
    return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, column)), sqlite3_column_bytes(st, column));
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
    std::shared_ptr<LocalIndex> index(new LocalIndex(db));
    index->exec("PRAGMA journal_mode=WAL");
    index->exec("PRAGMA synchronous=NORMAL");
    index->exec("CREATE TABLE IF NOT EXISTS memes(id TEXT PRIMARY KEY, json BLOB NOT NULL)");
    index->exec("CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT)");
    index->exec("CREATE VIRTUAL TABLE IF NOT EXISTS fts USING fts5(\n"
                "  ocr_text, template, keywords, use_cases, emotions, description,\n"
                "  id UNINDEXED, popularity UNINDEXED,\n"
                "  tokenize='unicode61 remove_diacritics 2', prefix='1 2 3')");
    index->tokenizer = TermIndex::Tokenizer::create(db);
    // The copy loads on a second connection, which only write-ahead logging
    // lets read without holding off a rebuild's commit.
    if (index->tokenizer && index->scalar("PRAGMA journal_mode") == QLatin1String("wal")) {
        if (index->scalar("SELECT 1 FROM fts LIMIT 1"))
            index->loadTermsInBackground(path);
        else
            index->terms = TermIndex::build(*index->tokenizer, {});
    }
    return index;
}

void LocalIndex::loadTermsInBackground(const QString &path)
{
    Dispatch::async(Dispatch::QoS::utility, [weak = weak_from_this(), path, since = generation] {
        sqlite3 *reader = nullptr;
        if (sqlite3_open_v2(path.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(reader);
            return;
        }
        std::unique_ptr<const TermIndex> loaded;
        if (auto tokenizer = TermIndex::Tokenizer::create(reader)) {
            std::vector<TermIndex::Row> rows;
            Statement q(reader, "SELECT ocr_text, template, keywords, use_cases, emotions, description, id, "
                                "CAST(popularity AS INTEGER) FROM fts ORDER BY rowid");
            int rc = SQLITE_ERROR;
            bool modelled = true;
            while (q && modelled && (rc = sqlite3_step(q.st)) == SQLITE_ROW) {
                // A row our own rebuild could not have written stays with SQL.
                modelled = sqlite3_column_type(q.st, 6) == SQLITE_TEXT && sqlite3_column_type(q.st, 7) == SQLITE_INTEGER;
                TermIndex::Row row;
                for (int c = 0; c < 6; ++c)
                    row.columns[c] = columnBytes(q.st, c);
                row.id = QString::fromUtf8(columnBytes(q.st, 6));
                row.popularity = sqlite3_column_int64(q.st, 7);
                rows.push_back(std::move(row));
            }
            if (modelled && rc == SQLITE_DONE)
                loaded = TermIndex::build(*tokenizer, rows);
        }
        sqlite3_close(reader);
        const auto self = weak.lock();
        if (!loaded || !self)
            return;
        std::lock_guard guard(self->lock);
        if (self->generation == since && !self->terms)
            self->terms = std::move(loaded);
    });
}

LocalIndex::LocalIndex(sqlite3 *db)
    : db(db)
{
}

LocalIndex::~LocalIndex()
{
    sqlite3_finalize(searchStatement);
    sqlite3_close(db);
}

bool LocalIndex::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    logFailure(error, sql);
    sqlite3_free(error);
    return false;
}

std::optional<QString> LocalIndex::scalar(const char *sql)
{
    Statement q(db, sql);
    if (!q || sqlite3_step(q.st) != SQLITE_ROW || sqlite3_column_type(q.st, 0) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q.st, 0)),
                             sqlite3_column_bytes(q.st, 0));
}

bool LocalIndex::rebuild(const QList<Meme> &memes, const QString &signature)
{
    // The in-memory copy of the new catalogue is made before taking the lock,
    // so searches wait only for the transaction.
    std::unique_ptr<TermIndex::Tokenizer> buildTokenizer;
    {
        std::lock_guard guard(lock);
        buildTokenizer = TermIndex::Tokenizer::create(db);
    }
    std::unique_ptr<const TermIndex> fresh;
    if (buildTokenizer) {
        std::vector<TermIndex::Row> rows;
        rows.reserve(size_t(memes.size()));
        for (const Meme &m : memes)
            rows.push_back(termRow(m));
        fresh = TermIndex::build(*buildTokenizer, rows);
    }

    std::lock_guard guard(lock);
    if (!exec("BEGIN"))
        return false; // outside a transaction every delete would stick

    bool ok = exec("DELETE FROM memes") && exec("DELETE FROM fts");
    {
        const char *memeSQL = "INSERT INTO memes(id, json) VALUES(?1, ?2)";
        const char *ftsSQL = "INSERT INTO fts VALUES(?1,?2,?3,?4,?5,?6,?7,?8)";
        Statement memeRow(db, memeSQL);
        Statement ftsRow(db, ftsSQL);
        if (ok && !(memeRow && ftsRow)) {
            logError(db, memeRow ? ftsSQL : memeSQL);
            ok = false;
        }
        for (qsizetype i = 0; ok && i < memes.size(); ++i) {
            const Meme &m = memes[i];
            const QByteArray json = m.encodeBytes();
            bindText(memeRow.st, 1, m.id);
            sqlite3_bind_blob(memeRow.st, 2, json.constData(), int(json.size()), SQLITE_TRANSIENT);
            int rc = sqlite3_step(memeRow.st);
            sqlite3_reset(memeRow.st);
            // A repeated id keeps its first JSON row; its text is still indexed.
            if (rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT_PRIMARYKEY) {
                logError(db, memeSQL);
                ok = false;
                break;
            }
            bindText(ftsRow.st, 1, m.ocr_text);
            bindText(ftsRow.st, 2, m.template_);
            bindText(ftsRow.st, 3, joined(m.keywords));
            bindText(ftsRow.st, 4, joined(m.use_cases));
            bindText(ftsRow.st, 5, joined(m.emotions));
            bindText(ftsRow.st, 6, m.description);
            bindText(ftsRow.st, 7, m.id);
            sqlite3_bind_int(ftsRow.st, 8, popularity32(m));
            rc = sqlite3_step(ftsRow.st);
            sqlite3_reset(ftsRow.st);
            if (rc != SQLITE_DONE) {
                logError(db, ftsSQL);
                ok = false;
            }
        }
    }
    if (ok) {
        const char *sigSQL = "INSERT OR REPLACE INTO meta(k, v) VALUES('sig', ?1)";
        Statement sig(db, sigSQL);
        ok = sig && bindText(sig.st, 1, signature) && sqlite3_step(sig.st) == SQLITE_DONE;
        if (!ok)
            logError(db, sigSQL);
    }
    if (ok)
        ok = exec("COMMIT");
    if (ok) {
        terms = std::move(fresh);
        ++generation;
    }
    // The old catalogue and signature stay: a broken rebuild is tried again
    // on the next new download instead of being trusted.
    if (!ok && !sqlite3_get_autocommit(db))
        exec("ROLLBACK");
    return ok;
}

std::optional<QList<Meme>> LocalIndex::loadCached()
{
    std::lock_guard guard(lock);
    Statement q(db, "SELECT json FROM memes");
    if (!q)
        return std::nullopt;
    QList<Meme> out;
    while (sqlite3_step(q.st) == SQLITE_ROW) {
        const int n = sqlite3_column_bytes(q.st, 0);
        const void *bytes = sqlite3_column_blob(q.st, 0);
        if (!bytes || n <= 0)
            continue;
        if (auto m = Meme::decode(QByteArray(static_cast<const char *>(bytes), n)))
            out << std::move(*m);
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<QString> LocalIndex::signature()
{
    std::lock_guard guard(lock);
    return scalar("SELECT v FROM meta WHERE k='sig'");
}

QStringList LocalIndex::tokens(const QString &text)
{
    QStringList out;
    for (const Text::Word &w : Text::words(text))
        out << w.folded;
    return out;
}

QString LocalIndex::matchText(const QString &query)
{
    QStringList terms;
    for (QString raw : rawWords(query)) {
        raw.replace(QLatin1Char('"'), QLatin1String("\"\""));
        terms << QLatin1Char('"') + raw + QLatin1String("\"*");
    }
    return terms.join(QLatin1Char(' '));
}

bool LocalIndex::searchesInMemory()
{
    std::lock_guard guard(lock);
    return terms != nullptr;
}

QStringList LocalIndex::search(const QString &query, int limit)
{
    const QStringList words = rawWords(query);
    if (words.isEmpty() || limit <= 0)
        return {};

    std::lock_guard guard(lock);
    if (terms && tokenizer)
        if (auto ids = terms->search(*tokenizer, words, limit))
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
