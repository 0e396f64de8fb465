/*
 * Answers searches from tokens prepared once in the constructor. A query with tokens is scored
 * against each entry by TokenRule::prefixScore, and the hits are ordered by score, popularity and
 * catalogue position. A query without tokens skips scoring and takes the front of `popular`, a
 * copy of the catalogue sorted in advance.
 */
#include "Search/SearchEngine.h"

#include "Search/TokenRule.h"

#include <QStringList>

#include <algorithm>

namespace {

qint64 popularity(const Meme &meme)
{
    return meme.popularity.value_or(0);
}

}

SearchEngine::Tokens SearchEngine::utf8(const QStringList &tokens)
{
    Tokens out;
    out.reserve(size_t(tokens.size()));
    for (const QString &token : tokens)
        out.push_back(token.toStdString());
    return out;
}

SearchEngine::SearchEngine(const QList<Meme> &memes)
{
    const QChar space(QLatin1Char(' '));
    const auto tokens = [](const QString &text) { return utf8(TokenRule::tokens(text)); };
    entries.reserve(size_t(memes.size()));
    for (const Meme &meme : memes) {
        // The fields must stand in the order of `weights`, because one index picks both. Lists are
        // joined with a space so that neighbouring entries do not run together into one token.
        entries.push_back({meme,
                           {tokens(meme.ocr_text), tokens(meme.template_), tokens(meme.keywords.join(space)),
                            tokens(meme.use_cases.join(space)), tokens(meme.emotions.join(space)),
                            tokens(meme.description)}});
    }
    popular = memes;
    // The stable sort keeps catalogue order among equals; a record without popularity counts as 0.
    std::stable_sort(popular.begin(), popular.end(),
                     [](const Meme &a, const Meme &b) { return popularity(a) > popularity(b); });
}

QList<Meme> SearchEngine::search(const SearchText &query, qsizetype limit) const
{
    const Tokens wanted = utf8(query.tokens());
    // The clamp turns a negative limit into none; mid() would take a length of -1 as everything.
    if (wanted.empty())
        return popular.mid(0, std::clamp<qsizetype>(limit, 0, popular.size()));

    struct Hit
    {
        double score;
        qint64 popularity;
        // Index into `entries`, so that sorting moves small structs and only the records returned
        // are copied.
        size_t position;
    };
    std::vector<Hit> hits;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        const auto score = TokenRule::prefixScore(
            wanted, weights.size(), [](size_t f) { return weights[f]; },
            [&](size_t f) -> const Tokens & { return entry.fields[f]; });
        if (score)
            hits.push_back({*score, popularity(entry.meme), i});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.popularity > b.popularity;
    });
    QList<Meme> out;
    // Raised to 0 before the cast, as a negative limit would become a huge size_t.
    const size_t count = std::min(hits.size(), size_t(std::max<qsizetype>(limit, 0)));
    out.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        out.append(entries[hits[i].position].meme);
    return out;
}
