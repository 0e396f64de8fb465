/*
 * Indexes collections and stickers once, in the constructor, then answers searches from those
 * tables. Each sticker keeps its tokens in weighted fields, while each collection also gets one
 * merged, sorted token list. A collection search tries names first, then uses the merged list as a
 * cheap screen before filter() scores the single stickers. A sticker search goes straight to
 * filter().
 */
#include "Search/CollectionIndex.h"

#include "Search/TokenRule.h"

#include "Platform/Text.h"


#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

bool anyStartsWith(const QStringList &tokens, const QString &prefix)
{
    return std::any_of(tokens.cbegin(), tokens.cend(), [&](const QString &t) { return TokenRule::begins(t, prefix); });
}

// Every token that begins with `prefix` sorts at or after it, next to the others.
bool anyStartsWith(const std::vector<QString> &sorted, const QString &prefix)
{
    // For "ca" in {"bat", "cat", "dog"} the bound lands on "cat", so testing that one element
    // settles it.
    const auto it = std::lower_bound(sorted.cbegin(), sorted.cend(), prefix);
    return it != sorted.cend() && it->startsWith(prefix);
}

// A sticker without an order counts as 0, so it comes before those with a positive one.
std::int64_t order(const Meme &meme)
{
    return meme.order.value_or(0);
}

}

CollectionIndex::CollectionIndex(QList<CollectionInfo> collections, const QList<Meme> &stickers)
    : m_collections(std::move(collections))
{
    const QChar space(QLatin1Char(' '));
    for (const Meme &meme : stickers) {
        // For a repeated id the last record wins here, though each one that names a collection
        // stays in that collection's list.
        m_byID.insert(meme.id, meme);
        // Such a sticker can be found by id but appears in no collection.
        if (!meme.collection_id)
            continue;
        QStringList feelings = meme.emotions;
        if (meme.actions)
            feelings += *meme.actions;
        // The number after each token list is the weight handed to the scoring: text in the
        // picture counts most, character and description least.
        m_stickers[*meme.collection_id].push_back(
            {meme,
             {Field{TokenRule::tokens(meme.ocr_text), 5}, Field{TokenRule::tokens(feelings.join(space)), 4},
              Field{TokenRule::tokens(meme.keywords.join(space)), 3},
              Field{TokenRule::tokens(meme.use_cases.join(space)), 2},
              Field{TokenRule::tokens(meme.character.value_or(QString()) + space + meme.description), 1}}});
    }
    // Stable, so stickers with equal order keep the sequence in which they were passed in.
    for (auto &list : m_stickers)
        std::stable_sort(list.begin(), list.end(),
                         [](const Tagged &a, const Tagged &b) { return order(a.meme) < order(b.meme); });

    m_entries.reserve(size_t(m_collections.size()));
    // The parameter was moved from in the initializer list, so the member has to be read here.
    for (const CollectionInfo &info : std::as_const(m_collections)) {
        Entry entry{info, TokenRule::tokens(info.name + space + info.name_en), {},
                    Text::plainKey(info.name)};
        // Merging loses which sticker a token came from; a match in tagTokens is therefore a hint
        // that filter() must confirm.
        if (const auto it = m_stickers.constFind(info.id); it != m_stickers.cend())
            for (const Tagged &tagged : *it)
                for (const Field &field : tagged.fields)
                    entry.tagTokens.insert(entry.tagTokens.end(), field.tokens.cbegin(), field.tokens.cend());
        for (const QString &keyword : info.keywords) {
            const QStringList tokens = TokenRule::tokens(keyword);
            entry.tagTokens.insert(entry.tagTokens.end(), tokens.cbegin(), tokens.cend());
        }
        // The prefix lookup is a binary search and needs this order; unique() also drops only
        // neighbouring duplicates.
        std::sort(entry.tagTokens.begin(), entry.tagTokens.end());
        entry.tagTokens.erase(std::unique(entry.tagTokens.begin(), entry.tagTokens.end()), entry.tagTokens.end());
        m_entries.push_back(std::move(entry));
    }
}

std::optional<CollectionIndex> CollectionIndex::fromJSON(const QByteArray &collectionsJSON, const QByteArray &stickersJSON)
{
    auto collections = CollectionInfo::decodeList(collectionsJSON);
    if (!collections || collections->isEmpty())
        return std::nullopt;
    const auto stickers = decodeStickers(stickersJSON);
    if (!stickers)
        return std::nullopt;
    return CollectionIndex(std::move(*collections), *stickers);
}

std::optional<QList<Meme>> CollectionIndex::decodeStickers(const QByteArray &stickersJSON)
{
    // With exceptions turned off, malformed input gives a discarded value, which is not an array
    // and so fails the next test.
    const auto doc = nlohmann::json::parse(stickersJSON.constBegin(), stickersJSON.constEnd(), nullptr, false);
    if (!doc.is_array())
        return std::nullopt;
    QList<Meme> stickers;
    stickers.reserve(qsizetype(doc.size()));
    for (const auto &element : doc) {
        auto meme = Meme::decodeServer(element);
        if (!meme)
            return std::nullopt;
        stickers.append(std::move(*meme));
    }
    return stickers;
}

std::vector<std::pair<const CollectionIndex::Tagged *, double>>
CollectionIndex::filter(const CollectionInfo &in, const QStringList &tokens) const
{
    // The pointers lead into m_stickers and hold only as long as this index does; callers copy the
    // memes out before returning.
    std::vector<std::pair<const Tagged *, double>> kept;
    const auto it = m_stickers.constFind(in.id);
    if (it == m_stickers.cend())
        return kept;
    for (const Tagged &tagged : *it) {
        const auto score = TokenRule::prefixScore(
            tokens, tagged.fields.size(), [&](size_t f) { return tagged.fields[f].weight; },
            [&](size_t f) -> const QStringList & { return tagged.fields[f].tokens; });
        if (score)
            kept.emplace_back(&tagged, *score);
    }
    // Higher score first, then lower order; stickers equal in both stay as the constructor sorted
    // them.
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second > b.second;
        return order(a.first->meme) < order(b.first->meme);
    });
    return kept;
}

QList<CollectionInfo> CollectionIndex::search(const SearchText &query) const
{
    const QStringList &tokens = query.tokens();
    if (tokens.isEmpty()) {
        QList<CollectionInfo> all = m_collections;
        static const QCollator collator = Text::collator();
        std::stable_sort(all.begin(), all.end(), [&](const CollectionInfo &a, const CollectionInfo &b) {
            return collator.compare(a.name, b.name) < 0;
        });
        return all;
    }

    struct Scored
    {
        const Entry *entry;
        qsizetype score;
    };
    std::vector<Scored> byName, byTag;
    for (const Entry &entry : m_entries) {
        // Every query token has to begin some name token, in any sequence.
        const bool nameMatch = std::all_of(tokens.cbegin(), tokens.cend(),
                                           [&](const QString &t) { return anyStartsWith(entry.nameTokens, t); });
        if (nameMatch) {
            // Whole-word hits rank above mere prefixes: for name tokens "happy" and "cat", the
            // query tokens "happy" and "ca" score 1, "happy" and "cat" score 2.
            const auto exact = std::count_if(tokens.cbegin(), tokens.cend(),
                                             [&](const QString &t) { return entry.nameTokens.contains(t); });
            byName.push_back({&entry, qsizetype(exact)});
            // A name match ends the work for this collection, so it cannot be listed a second time
            // through its tags.
            continue;
        }
        const bool tagMatch = std::all_of(tokens.cbegin(), tokens.cend(),
                                          [&](const QString &t) { return anyStartsWith(entry.tagTokens, t); });
        if (!tagMatch)
            continue;
        // The screen can pass with "cat" from one sticker and "dog" from another. The collection
        // is listed only if filter() keeps at least one sticker, and the number kept is its score.
        if (const auto kept = qsizetype(filter(entry.info, tokens).size()); kept > 0)
            byTag.push_back({&entry, kept});
    }
    const auto rank = [](std::vector<Scored> &list) {
        std::stable_sort(list.begin(), list.end(), [](const Scored &a, const Scored &b) {
            if (a.score != b.score)
                return a.score > b.score;
            return a.entry->nameCodePoints < b.entry->nameCodePoints;
        });
    };
    // The two lists are ranked apart because their scores differ in kind: whole-word hits in one,
    // matching stickers in the other.
    rank(byName);
    rank(byTag);
    QList<CollectionInfo> out;
    out.reserve(qsizetype(byName.size() + byTag.size()));
    for (const auto *list : {&byName, &byTag})
        for (const Scored &s : *list)
            out.append(s.entry->info);
    return out;
}

QList<Meme> CollectionIndex::search(const CollectionInfo &in, const SearchText &query) const
{
    const QStringList &tokens = query.tokens();
    if (tokens.isEmpty())
        return stickers(in);
    QList<Meme> out;
    // The score has done its work in filter()'s sort; only the resulting sequence is kept.
    for (const auto &[tagged, score] : filter(in, tokens))
        out.append(tagged->meme);
    return out;
}

QList<Meme> CollectionIndex::stickers(const CollectionInfo &in) const
{
    QList<Meme> out;
    // An unknown collection id gives an empty list, the same as a collection without stickers.
    if (const auto it = m_stickers.constFind(in.id); it != m_stickers.cend()) {
        out.reserve(qsizetype(it->size()));
        for (const Tagged &tagged : *it)
            out.append(tagged.meme);
    }
    return out;
}

std::optional<Meme> CollectionIndex::sticker(const QString &id) const
{
    if (const auto it = m_byID.constFind(id); it != m_byID.cend())
        return *it;
    return std::nullopt;
}
