// The Memes tab: ranking, the daily explore order, paging and prefetching.
#include "UI/Model/PickerModel.h"

#include "Data/MineLibrary.h"
#include "Data/UserData.h"
#include "Debug/Metrics.h"
#include "Platform/Dispatch.h"
#include "UI/Model/PickerRules.h"

#include <QJsonObject>

#include <algorithm>

namespace {

// How close to the end of the list an index must come before the next page is ranked.
constexpr int pagingThreshold = 15;
constexpr int ownMatches = 8;
// Sized against the rank scores, which start at 1 / 60, about 0.0167. One earlier pick lifts an
// eleventh place from 1 / 70 to about 0.0183, above an unboosted first place. The cap of five
// picks limits this part to 0.02.
constexpr double pickBoost = 0.004;
constexpr qint64 maxBoostedPicks = 5;
constexpr double favoriteBoost = 0.003;
constexpr int prefetchSpan = 12;
constexpr int thumbnailSpan = 24;

const QString memesTail = QStringLiteral(" · ↵ paste · drag to insert · Ctrl+D favorite · Ctrl+E caption · esc close");

}

using namespace PickerRules;

// Shows the local ranking at once and leaves the cloud to merge in later. It needs both the index
// and the catalogue; until they are there, it only clears the collection list.
void PickerModel::runMemesSearch(const QString &text, std::optional<Instant> startedAt)
{
    setCollectionList({});
    if (!m_index || !m_catalogue)
        return;

    const Instant rankStart = std::chrono::steady_clock::now();
    const SearchText query(text);
    const QList<Meme> ranked = rank(query);
    const double computeMs = millisecondsSince(rankStart);

    m_mineMatches = query.isEmpty() ? QList<Meme>() : MineLibrary::search(query, m_mineMemes, ownMatches);
    setResults(withMineFirst(ranked));
    // Kept without the user's own matches in front, since mergeRemote takes each position in this
    // list as its rank.
    m_localResults = ranked;
    // A full window is taken as a sign that there is more. A shorter list ends the paging.
    m_moreAvailable = ranked.size() >= m_window;
    setSelected(0);
    m_userMoved = false;
    scheduleRemote(query);
    setStatus(memesStatusHead() + memesTail);
    prefetchSelection();

    if (startedAt) {
        const Instant start = *startedAt;
        // Plain values are taken now, because the queued lambda runs after this call and must not
        // depend on the model.
        const qsizetype count = ranked.size(), catalogue = m_catalogue ? m_catalogue->byID().size() : 0;
        // Queued, so the time covers the rest of this turn's work too.
        Dispatch::main([text, start, count, catalogue, computeMs] {
            Metrics::log(QStringLiteral("search"),
                         {{QStringLiteral("q"), text},
                          {QStringLiteral("results"), qint64(count)},
                          {QStringLiteral("ms"), roundedTenth(millisecondsSince(start))},
                          {QStringLiteral("compute_ms"), roundedTenth(computeMs)},
                          {QStringLiteral("index"), qint64(catalogue)},
                          {QStringLiteral("engine"), QStringLiteral("fts5")}});
        });
    }
}

QString PickerModel::memesStatusHead() const
{
    if (m_query.isEmpty())
        return QStringLiteral("★ favorites, recents, then a fresh mix every day");
    QString head = QStringLiteral("%1 results").arg(m_results.size());
    if (!m_mineMatches.isEmpty())
        head += QStringLiteral(" (%1 of yours)").arg(m_mineMatches.size());
    return head;
}

QList<Meme> PickerModel::withMineFirst(const QList<Meme> &ranked) const
{
    // An item that is among the user's matches and also in the ranking is shown once, in the front
    // group.
    const QSet<QString> mine = idsOf(m_mineMatches);
    QList<Meme> out = m_mineMatches;
    for (const Meme &m : ranked)
        if (!mine.contains(m.id))
            out.append(m);
    return out;
}

double PickerModel::boost(const QString &id, const QString &pickKey) const
{
    // Picks are stored per query key, so a choice made for one search doesn't lift the item in
    // another. The favorite bonus applies to each query.
    const qint64 picks = m_userData.picks().value(pickKey).value(id, 0);
    return pickBoost * double(std::min(picks, maxBoostedPicks)) + (m_favorites.contains(id) ? favoriteBoost : 0.0);
}

// With an empty query, lists favorites, recents and then the daily mix; otherwise it reorders the
// index's hits by rank and boost. It uses m_catalogue, and for a query m_index, unchecked, so
// callers test both first.
QList<Meme> PickerModel::rank(const SearchText &query)
{
    QList<Meme> list;
    if (query.isEmpty()) {
        QSet<QString> taken;
        auto take = [&](const QString &id) {
            if (taken.contains(id))
                return;
            // Ids the catalogue doesn't know, such as those of items from other tabs, are skipped.
            if (auto meme = m_catalogue->find(id)) {
                taken.insert(id);
                list.append(std::move(*meme));
            }
        };
        for (const QString &id : m_userData.favorites())
            take(id);
        for (const QString &id : m_userData.recents())
            take(id);
        for (const std::uint32_t position : exploreOrder()) {
            // Only the daily mix is held to the window. Favorites and recents are listed in full,
            // even if they alone exceed it.
            if (list.size() >= m_window)
                break;
            if (!taken.contains(m_catalogue->id(position)))
                list.append(m_catalogue->at(position));
        }
        return list;
    }

    const QStringList ids = m_index(query, int(m_window));
    const QString pickKey = UserData::key(query);
    std::vector<std::pair<QString, double>> scored;
    scored.reserve(ids.size());
    // The boost can only move ids the index returned within the window; it brings in no others.
    for (qsizetype i = 0; i < ids.size(); ++i)
        scored.emplace_back(ids[i], 1.0 / (double(i) + rankOffset) + boost(ids[i], pickKey));
    // Stable, so equal scores keep the index's order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    for (const auto &[id, score] : scored)
        if (auto meme = m_catalogue->find(id))
            list.append(std::move(*meme));
    return list;
}

const QList<std::uint32_t> &PickerModel::exploreOrder()
{
    const qint64 day = today();
    // Shuffled again only when the day changes. The day is also the seed, and the order stays put
    // while the user pages, which loadMoreIfNeeded relies on.
    if (day != m_exploreDay) {
        m_exploreDay = day;
        // The catalogue keeps its records in id order already.
        m_explore = shuffled(m_catalogue->byID(), std::uint64_t(day));
    }
    return m_explore;
}

void PickerModel::loadMoreIfNeeded(qint64 index)
{
    // With 80 results and a threshold of 15, index 65 is the first to load more.
    if (m_tab != Tab::memes || !m_moreAvailable || index < m_results.size() - pagingThreshold || !m_index
        || !m_catalogue)
        return;
    m_window += pageWindow;
    // The whole list is ranked again with the larger window, not just the new part, as a boosted
    // hit from the new page may belong further up.
    const QList<Meme> ranked = rank(m_query);
    m_moreAvailable = ranked.size() >= m_window;
    m_localResults = ranked;
    // Noted before the results change, because the same item may then sit at another index.
    std::optional<QString> keep;
    if (m_selected >= 0 && m_selected < m_results.size())
        keep = m_results[m_selected].id;
    setResults(withMineFirst(ranked));
    if (keep) {
        const auto it = std::find_if(m_results.cbegin(), m_results.cend(), [&](const Meme &m) { return m.id == *keep; });
        if (it != m_results.cend())
            setSelected(it - m_results.cbegin());
    }
    setStatus(memesStatusHead() + (m_moreAvailable ? QString() : QStringLiteral(" (all)")) + memesTail);
}

void PickerModel::prefetchSelection()
{
    if (showingCollectionList()) {
        // An empty list replaces the earlier wishes, as no memes are on show.
        m_store.prefetch({});
        return;
    }
    QList<Meme> wanted;
    // The selected item goes first and may lie outside the first twelve, so up to thirteen are
    // asked for.
    if (m_selected >= 0 && m_selected < m_results.size())
        wanted.append(m_results[m_selected]);
    for (const Meme &m : m_results.mid(0, prefetchSpan))
        if (!wanted.contains(m))
            wanted.append(m);
    m_store.prefetch(wanted);
    m_store.preloadThumbnails(m_results.mid(0, thumbnailSpan));
}
