#pragma once
#include "Search/Meme.h"
#include "Search/SearchText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <string>
#include <vector>

// Ranks the whole catalogue in memory, without SQLite: the local index's six
// fields and weights, matched token by token as prefixes. The benchmark times
// it beside the full-text index. Immutable after construction, so it may be
// searched from any thread.
class SearchEngine
{
public:
    explicit SearchEngine(const QList<Meme> &memes);

    // At most `limit` records, best first; every query token must match. A
    // query without tokens gives the most popular records.
    QList<Meme> search(const SearchText &query, qsizetype limit) const;

private:
    // ocr_text, template, keywords, use_cases, emotions, description.
    static constexpr std::array<double, 6> weights{5, 4, 3, 3, 2, 1};
    using Tokens = std::vector<std::string>; // folded UTF-8
    struct Entry
    {
        Meme meme;
        std::array<Tokens, 6> fields;
    };

    static Tokens utf8(const QStringList &tokens);

    std::vector<Entry> entries;
    QList<Meme> popular;
};
