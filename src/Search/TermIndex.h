#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An in-memory copy of the local index's full-text table that answers the
// keystroke query (every word a prefix phrase, all required) with exactly the
// table's ranking: bm25 with the same column weights, then popularity, then
// table order. A one-letter prefix matches most rows, and SQLite then reads
// every row's sizes and content to rank them; here that is a sum over arrays.
// Words come from SQLite's own tokenizer, so both sides cut text alike.
class TermIndex {
public:
    // The full-text row as stored; rows come in table (rowid) order.
    struct Row {
        QByteArray columns[6]; // UTF-8: ocr_text, template, keywords, use_cases, emotions, description
        QString id;
        std::int64_t popularity = 0;
    };

    // The unicode61 tokenizer of that connection, with the table's options.
    class Tokenizer {
    public:
        static std::unique_ptr<Tokenizer> create(sqlite3 *db);
        ~Tokenizer();
        // Tokens of one text as the table would index it (document) or read
        // it from a query.
        bool tokenize(const QByteArray &utf8, bool query, std::vector<std::string> &out) const;

    private:
        Tokenizer() = default;
        fts5_tokenizer api{};
        Fts5Tokenizer *instance = nullptr;
    };

    // Nothing when a row holds what the copy does not model (a token longer
    // than FTS5 keeps whole); SQL answers then.
    static std::unique_ptr<TermIndex> build(const Tokenizer &tokenizer, const std::vector<Row> &rows);

    // `phrases` are the raw words of the query. Nothing when one of them is
    // not exactly one token for the tokenizer (SQL decides those).
    std::optional<QStringList> search(const Tokenizer &tokenizer, const QStringList &phrases, int limit) const;

private:
    TermIndex() = default;

    std::vector<std::string> terms;    // sorted bytewise, as FTS5 orders them
    std::vector<std::uint32_t> starts; // postings of terms[i]: [starts[i], starts[i + 1])
    std::vector<std::uint32_t> postingRow;
    std::vector<std::uint32_t> postingWeight; // weighted instance count in that row
    std::vector<std::uint32_t> rowTokens;     // tokens in the row, all columns
    std::vector<std::int64_t> rowPopularity;
    QStringList rowIds;
    std::int64_t totalTokens = 0;
};
