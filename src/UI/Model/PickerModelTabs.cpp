// The searches of the Collections, Recent and Mine tabs.
#include "UI/Model/PickerModel.h"

#include "Data/MineLibrary.h"
#include "Data/UserData.h"
#include "Search/TokenRule.h"

#include <algorithm>

namespace {

constexpr int recentSectionMax = 24;
constexpr int mostUsedMinUses = 2;
// Far more than a section shows, because unknown ids and those that don't match the text are
// dropped afterwards.
constexpr int mostUsedAsked = 200;
constexpr int mineTabMax = 60;

const QString otherTabTail = QStringLiteral(" · ↵ paste · drag to insert · Ctrl+D favorite · ⇥ next tab · esc close");

}

// The common start of the other tabs' searches. The collection search passes false, since it sets
// or clears that list itself on each of its paths.
void PickerModel::beginTabSearch(const QString &text, bool clearCollectionList)
{
    setQuery(text);
    setSelected(0);
    m_userMoved = false;
    if (clearCollectionList)
        setCollectionList({});
}

// Has three outcomes: no index yet, the list of collections, or the stickers of the open one. Each
// fills at most one of the two lists and empties the other, so that collections and stickers don't
// show together.
void PickerModel::runCollectionSearch(const QString &text)
{
    beginTabSearch(text, false);
    const bool isOpen = m_openCollection.has_value();
    const QString hints = QStringLiteral("↵ %1 · drag to insert · ⇥ memes · esc %2")
                              .arg(isOpen ? QStringLiteral("paste") : QStringLiteral("open"),
                                   isOpen ? QStringLiteral("back") : QStringLiteral("close"));
    if (!m_collectionIndex) {
        setResults({});
        setCollectionList({});
        setStatus(QStringLiteral("Collections are loading… (is the server running?)"));
        return;
    }
    if (!isOpen) {
        setResults({});
        setCollectionList(m_collectionIndex->search(text));
        setStatus(QStringLiteral("%1 collections · ").arg(m_collectionList.size()) + hints);
    } else {
        // A copy, so the name and count for the status stay valid whatever the setters below set
        // off.
        const CollectionInfo c = *m_openCollection;
        setCollectionList({});
        setResults(m_collectionIndex->search(c, text));
        // The first number is what matched and the second the collection's full count, so a search
        // may show 3 of 40.
        setStatus(QStringLiteral("%1 of %2 stickers in %3 · ").arg(m_results.size()).arg(c.count).arg(c.name) + hints);
    }
    prefetchSelection();
}

// Builds two sections from stored ids and also one flat result list, which the selection and
// prefetching work on. An item both recent and often used appears in both sections.
void PickerModel::runRecentSearch(const QString &text)
{
    beginTabSearch(text, true);
    const QStringList tokens = SearchText(text).tokens();
    // The catalogue first, then the stickers, then the user's own items.
    auto lookUp = [&](const QString &id) -> std::optional<Meme> {
        if (m_catalogue)
            if (auto meme = m_catalogue->find(id))
                return meme;
        if (m_collectionIndex)
            if (auto sticker = m_collectionIndex->sticker(id))
                return sticker;
        // Searched last, so an id also known to the catalogue or the stickers resolves there.
        if (const auto it = m_mineByID.constFind(id); it != m_mineByID.cend())
            return *it;
        return std::nullopt;
    };
    auto pick = [&](const QStringList &ids) {
        QList<Meme> out;
        for (const QString &id : ids)
            if (const auto found = lookUp(id); found && (tokens.isEmpty() || matches(*found, tokens)))
                out.append(*found);
        // Cut after the filter, so a match far down the history can still fill the section.
        return out.mid(0, recentSectionMax);
    };
    const QList<Meme> recent = pick(m_userData.recents());
    const QList<Meme> most = pick(m_userData.mostUsedIDs(mostUsedMinUses, mostUsedAsked));

    QList<RecentSection> sections;
    if (!recent.isEmpty())
        sections.append({QStringLiteral("recent"), QStringLiteral("Recently used"), 0, recent});
    // The number is where the section starts in the flat list. With 10 recent items, the first of
    // the most used is result 10.
    if (!most.isEmpty())
        sections.append({QStringLiteral("most"), QStringLiteral("Most used"), recent.size(), most});
    setRecentSections(sections);
    // Must join the lists in the order of the sections, or their start positions would point at
    // the wrong items.
    setResults(recent + most);
    setStatus(QStringLiteral("%1 recent · %2 most used").arg(recent.size()).arg(most.size()) + otherTabTail);
    prefetchSelection();
}

// Lists the user's own items first, then the favorite stickers. The limit applies to the own items
// alone.
void PickerModel::runMineSearch(const QString &text)
{
    beginTabSearch(text, true);
    const SearchText query(text);
    const QList<Meme> own = MineLibrary::search(query, m_mineMemes, mineTabMax);
    const QList<Meme> favs = favoriteStickers(query);
    setResults(own + favs);
    // Tests the whole library, not the matches, so a search that finds none of the user's items
    // reports 0 rather than the hint for an empty tab.
    if (!m_mineMemes.isEmpty() || !favs.isEmpty())
        setStatus(QStringLiteral("%1 yours · %2 favorite stickers").arg(own.size()).arg(favs.size()) + otherTabTail);
    else
        setStatus(QStringLiteral("Nothing here yet. Click ＋ Add to bring in your Genmoji or images, or press Ctrl+D "
                                 "on a sticker. Yours stay on this computer."));
    prefetchSelection();
}

// Picks the favorites that are stickers: the index is asked for each id, and those it doesn't know
// are left out. Without an index the list is empty.
QList<Meme> PickerModel::favoriteStickers(const SearchText &query) const
{
    QList<Meme> out;
    if (!m_collectionIndex)
        return out;
    const QStringList &tokens = query.tokens();
    const QStringList &favorites = m_userData.favorites(); // newest first
    // Walks the stored list from its end, so the result is in reverse order.
    for (auto it = favorites.crbegin(); it != favorites.crend(); ++it)
        if (const auto sticker = m_collectionIndex->sticker(*it); sticker && (tokens.isEmpty() || matches(*sticker, tokens)))
            out.append(*sticker);
    return out;
}

// Joins all the text fields into one list of words, so the tokens of a query may be found in
// different fields, one in the description and another in the tags. Callers let an empty query
// through themselves.
bool PickerModel::matches(const Meme &meme, const QStringList &tokens)
{
    QStringList tags = meme.emotions;
    if (meme.actions)
        tags += *meme.actions;
    tags += meme.keywords;
    tags += meme.use_cases;
    const QString text = QStringList{meme.template_, meme.ocr_text, meme.description, meme.character.value_or(QString()),
                                     tags.join(QLatin1Char(' '))}
                             .join(QLatin1Char(' '));
    const QStringList words = TokenRule::tokens(text);
    // The rule is given a single field of weight 1, as only the presence of a score matters here,
    // not its size.
    return TokenRule::prefixScore(
               tokens, 1, [](size_t) { return 1.0; }, [&](size_t) -> const QStringList & { return words; })
        .has_value();
}
