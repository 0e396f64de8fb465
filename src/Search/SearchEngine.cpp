#include "Search/SearchEngine.h"

#include "Search/LocalIndex.h"

#include <QStringList>

#include <algorithm>
#include <string_view>

namespace {

qint64 popularity(const Meme &meme)
{
    return meme.popularity.value_or(0);
}

}

SearchEngine::Tokens SearchEngine::tokens(const QString &text)
{
    Tokens out;
    for (const QString &token : LocalIndex::tokens(text))
        out.push_back(token.toStdString());
    return out;
}

SearchEngine::SearchEngine(const QList<Meme> &memes)
{
    const QChar space(QLatin1Char(' '));
    entries.reserve(size_t(memes.size()));
    for (const Meme &meme : memes) {
        entries.push_back({meme,
                           {tokens(meme.ocr_text), tokens(meme.template_), tokens(meme.keywords.join(space)),
                            tokens(meme.use_cases.join(space)), tokens(meme.emotions.join(space)),
                            tokens(meme.description)}});
    }
    popular = memes;
    std::stable_sort(popular.begin(), popular.end(),
                     [](const Meme &a, const Meme &b) { return popularity(a) > popularity(b); });
}

QList<Meme> SearchEngine::search(const QString &query, qsizetype limit) const
{
    const Tokens wanted = tokens(query);
    if (wanted.empty())
        return popular.mid(0, std::clamp<qsizetype>(limit, 0, popular.size()));

    struct Hit
    {
        int score;
        qint64 popularity;
        size_t position;
    };
    std::vector<Hit> hits;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        int score = 0;
        bool all = true;
        for (const std::string &q : wanted) {
            int best = 0;
            for (size_t f = 0; f < weights.size(); ++f) {
                if (weights[f] <= best)
                    continue;
                for (const std::string &token : entry.fields[f]) {
                    if (std::string_view(token).starts_with(q)) {
                        best = weights[f];
                        break;
                    }
                }
            }
            if (best == 0) {
                all = false;
                break;
            }
            score += best;
        }
        if (all)
            hits.push_back({score, popularity(entry.meme), i});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.popularity > b.popularity;
    });
    QList<Meme> out;
    const size_t count = std::min(hits.size(), size_t(std::max<qsizetype>(limit, 0)));
    out.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        out.append(entries[hits[i].position].meme);
    return out;
}
