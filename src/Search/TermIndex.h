#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// An in-memory copy of the local index's full-text table that answers the
// keystroke query (every word a prefix phrase, all required) with exactly the
// table's ranking: bm25 with the same column weights, then popularity, then
// table order. A one-letter prefix matches most rows, and SQLite then reads
// every row's sizes and content to rank them; here that is a sum over arrays.
// Words come from SQLite's own tokenizer, so both sides cut text alike.
//
// The copy is one flat byte array (sorted terms, delta-coded postings, row
// sizes, popularity and ids; no texts), stored beside the table so that an
// opened file reads it whole instead of cutting every row again.
class TermIndex {
public:
    // The unicode61 tokenizer of that connection, with the table's options.
    class Tokenizer {
    public:
        static std::unique_ptr<Tokenizer> create(sqlite3 *db);
        ~Tokenizer();
        // Tokens of one text as the table would index it (document) or read
        // it from a query, cut to the length FTS5 keeps.
        bool tokenize(const QByteArray &utf8, bool query, std::vector<std::string> &out) const;

    private:
        Tokenizer() = default;
        fts5_tokenizer api{};
        Fts5Tokenizer *instance = nullptr;
    };

    // Takes the full-text rows in table (rowid) order, one at a time.
    class Builder {
    public:
        explicit Builder(const Tokenizer &tokenizer);
        // `columns`: UTF-8 of ocr_text, template, keywords, use_cases,
        // emotions, description. False when the tokenizer fails.
        bool add(const QByteArray (&columns)[6], const QByteArray &id, std::int64_t popularity);
        // Nothing after a failed add.
        std::unique_ptr<const TermIndex> finish();

    private:
        struct Postings {
            std::string bytes; // per row: varint row delta, varint weighted count
            std::uint32_t lastRow = 0;
        };
        const Tokenizer &tokenizer;
        bool failed = false;
        std::unordered_map<std::string, std::uint32_t> termNumbers;
        std::vector<Postings> postings;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> rowTerms; // one row's (term, weight)
        std::vector<std::uint32_t> rowTokens;
        std::vector<std::int64_t> rowPopularity;
        std::vector<std::uint32_t> idEnds;
        std::string ids;
        std::uint64_t totalTokens = 0;
        std::vector<std::string> tokens;
    };

    // A copy from bytes() of an earlier one; nothing when they do not hold one.
    static std::unique_ptr<const TermIndex> fromBytes(QByteArray bytes);
    const QByteArray &bytes() const { return data; }

    // `phrases` are the raw words of the query. Nothing when one of them is
    // not exactly one token for the tokenizer (SQL decides those).
    std::optional<QStringList> search(const Tokenizer &tokenizer, const QStringList &phrases, int limit) const;

private:
    TermIndex() = default;
    bool map(); // points the sections into data; false when it does not fit

    std::uint32_t termEnd(std::uint32_t term) const;
    std::string_view term(std::uint32_t term) const;

    QByteArray data;
    std::uint32_t rows = 0;
    std::uint32_t terms = 0;
    std::uint64_t totalTokens = 0;
    // Sections of data; each offset table holds one end offset per entry.
    const char *termEnds = nullptr;    // u32[terms] into termBytes
    const char *postingEnds = nullptr; // u32[terms] into postingBytes
    const char *rowTokens = nullptr;   // u32[rows]
    const char *rowPopularity = nullptr; // i64[rows]
    const char *idEnds = nullptr;      // u32[rows] into idBytes
    const char *termBytes = nullptr;
    const char *postingBytes = nullptr;
    const char *idBytes = nullptr;
};
