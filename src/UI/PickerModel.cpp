/*
 * Holds the picker's state and turns each query into the results, selection and status text the
 * panel shows. Text enters through runSearch, which publishes the query and hands it to the
 * current tab's search; the memes tab ranks the local index at once and then lets a delayed cloud
 * reply merge into the same list. Selection, paging, favorites, captions and the tour work on that
 * shared state, so m_selected has meaning only against the list now on show. Setters emit as they
 * assign, which makes the order of calls visible to listeners. Bumping the focus token makes the
 * search field take the model's query and the keyboard focus.
 */
#include "UI/PickerModel.h"

#include "Data/MineLibrary.h"
#include "Data/UserData.h"
#include "Debug/DebugFlags.h"
#include "Debug/Metrics.h"
#include "Insert/CaptionRenderer.h"
#include "Platform/Dispatch.h"
#include "Platform/Images.h"
#include "Platform/Text.h"
#include "Search/LocalIndex.h"
#include "UI/TourStep.h"

#include <QDate>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Distance from the end of the list at which the next page is ranked: with 60 results, index 45 is
// the first to trigger it.
constexpr int pagingThreshold = 15;
constexpr int ownMatches = 8;
// Position i scores 1 / (i + 60), so neighbours differ little: index 0 gives 0.0167 and index 9
// gives 0.0145. That flat curve is what lets the small boosts below reorder results.
constexpr double rankOffset = 60;
// Five picks add 0.02, more than the 0.0167 of the top position, so a result picked five times for
// a query beats every local result that has no boost.
constexpr double pickBoost = 0.004;
constexpr qint64 maxBoostedPicks = 5;
// Worth about 13 places: a favorite at index 13 scores 1/73 + 0.003 = 0.01670 and just passes an
// unboosted first result at 0.01667, while index 14 does not.
constexpr double favoriteBoost = 0.003;
constexpr int prefetchSpan = 12;
constexpr int thumbnailSpan = 24;
constexpr int workerDelayMs = 300;
constexpr int cloudDelayMs = 100;
// A client that goes through the worker is asked only when there are at most this many local
// results and the text has at least workerMinLength characters.
constexpr int workerMaxLocal = 2;
constexpr int workerMinLength = 3;
constexpr int recentSectionMax = 24;
constexpr int mostUsedMinUses = 2;
// More ids are asked for than are shown, because the text filter runs before the cut to
// recentSectionMax.
constexpr int mostUsedAsked = 200;
constexpr int mineTabMax = 60;
constexpr int previewMaxSide = 560;

const QString memesTail = QStringLiteral(" · ↵ paste · drag to insert · Ctrl+D favorite · Ctrl+E caption · esc close");
const QString cloudTail = QStringLiteral(" · ↵ paste · drag to insert · Ctrl+D favorite · esc close");
const QString otherTabTail = QStringLiteral(" · ↵ paste · drag to insert · Ctrl+D favorite · ⇥ next tab · esc close");

double roundedTenth(double ms) { return std::round(ms * 10) / 10; }

// Uses the steady clock, so a change of the system time cannot distort a measured duration.
double millisecondsSince(PickerModel::Instant start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Unicode scalar order for UTF-16 text: surrogates sort above the rest of the
// basic plane, as the scalars they encode do.
bool scalarLess(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        // Swaps two ranges so that plain comparison gives scalar order: E000–FFFF moves down to
        // D800–F7FF and surrogates move up to F800–FFFF. U+FF5E becomes F75E and the lead
        // surrogate D83D becomes F83D, so the emoji sorts later, as its scalar does.
        auto fix = [](char16_t c) -> char16_t {
            if (c >= 0xE000)
                return char16_t(c - 0x800);
            if (c >= 0xD800)
                return char16_t(c + 0x2000);
            return c;
        };
        return fix(x) < fix(y);
    }
    // One text is a prefix of the other here, so the shorter sorts first and equal texts give
    // false, as std::sort requires.
    return a.size() < b.size();
}

// Line breaks are control characters, not space separators, so text made only of line breaks does
// not count as blank.
bool isBlankChar(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

// Trimmed of blanks and tabs (the Unicode space separators and the tab).
QString trimBlanks(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isBlankChar(text[start]))
        ++start;
    while (end > start && isBlankChar(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Boundaries include both ends, so n characters have n + 1 of them. Counting graphemes makes an
// emoji built from several code units count as one.
qsizetype characterCount(const QString &text) { return Text::graphemeBoundaries(text).size() - 1; }

// Text can be non-empty and still yield no tokens; such text is ranked like an empty query and is
// not sent to the cloud.
bool hasTokens(const QString &text) { return !LocalIndex::tokens(text).isEmpty(); }

QSet<QString> idsOf(const QList<Meme> &memes)
{
    QSet<QString> ids;
    for (const Meme &m : memes)
        ids.insert(m.id);
    return ids;
}

}

// The store and the user data are kept by reference and must outlive the model.
PickerModel::PickerModel(PickerStore &store, UserData &userData, QObject *parent)
    : QObject(parent), m_status(QStringLiteral("Loading index…")), m_store(store), m_userData(userData)
{
    // Ranking and cloud scheduling reach the client, the delay and the date through these three
    // members, so each can be replaced without touching the search code.
    currentRemote = &PickerRemote::current;
    after = [this](int ms, std::function<void()> fn) { Dispatch::after(ms, this, std::move(fn)); };
    today = [] { return QDate::currentDate().toJulianDay(); };
    m_favorites = QSet<QString>(userData.favorites().begin(), userData.favorites().end());
}

PickerModel::~PickerModel()
{
    // A cloud search may still be waiting out its delay; its closure also checks a QPointer, so it
    // does nothing once the model is gone.
    if (m_remoteWork)
        m_remoteWork->cancel();
}

// ---- published fields

void PickerModel::setColumns(qint64 columns) { m_columns = columns; emit columnsChanged(); }
// These setters do not compare with the old value: each call emits, even when nothing changed. The
// field is assigned first, so a directly connected slot already reads the new value.
void PickerModel::setQuery(const QString &query) { m_query = query; emit queryChanged(); }
void PickerModel::setResults(const QList<Meme> &results) { m_results = results; emit resultsChanged(); }
void PickerModel::setSelected(qint64 index) { m_selected = index; emit selectedChanged(); }
void PickerModel::setFocusToken(qint64 token) { m_focusToken = token; emit focusTokenChanged(); }
void PickerModel::setStatus(const QString &status) { m_status = status; emit statusChanged(); }
void PickerModel::setAccessibilityOK(bool ok) { m_accessibilityOK = ok; emit accessibilityOKChanged(); }
void PickerModel::setFavorites(const QSet<QString> &favorites) { m_favorites = favorites; emit favoritesChanged(); }
void PickerModel::setRecentSections(const QList<RecentSection> &sections) { m_recentSections = sections; emit recentSectionsChanged(); }
void PickerModel::setTab(Tab tab) { m_tab = tab; emit tabChanged(); }
void PickerModel::setCollectionList(const QList<CollectionInfo> &list) { m_collectionList = list; emit collectionListChanged(); }
void PickerModel::setOpenCollection(std::optional<CollectionInfo> c) { m_openCollection = std::move(c); emit openCollectionChanged(); }
void PickerModel::setMineCount(qint64 count) { m_mineCount = count; emit mineCountChanged(); }
void PickerModel::setCaption(std::optional<CaptionState> caption) { m_caption = std::move(caption); emit captionChanged(); }
void PickerModel::setCaptionPreview(std::optional<QImage> preview) { m_captionPreview = std::move(preview); emit captionPreviewChanged(); }
void PickerModel::setCaptionFocus(qint64 line) { m_captionFocus = line; emit captionFocusChanged(); }
void PickerModel::setCaptionFocusToken(qint64 token) { m_captionFocusToken = token; emit captionFocusTokenChanged(); }
void PickerModel::setTourStep(std::optional<qint64> step) { m_tourStep = step; emit tourStepChanged(); }

// ---- loading

void PickerModel::setIndex(IndexSearch index, const QList<Meme> &memes)
{
    m_index = std::move(index);
    // The first record wins when two share an id, and m_byID.size() counts distinct ids, which
    // exploreOrder compares with its cached mix.
    m_byID.clear();
    for (const Meme &m : memes)
        if (!m_byID.contains(m.id))
            m_byID.insert(m.id, m);
    // A new catalogue of the same size must not keep showing the old one's
    // records; the same catalogue gets the same mix back.
    m_exploreDay = -1;
    // Reruns whatever tab is open, so a query typed before the index arrived gets its results now.
    runSearch(m_query);
}

void PickerModel::setMine(const QList<Meme> &memes)
{
    m_mineMemes = memes;
    m_mineByID.clear();
    for (const Meme &m : memes)
        if (!m_mineByID.contains(m.id))
            m_mineByID.insert(m.id, m);
    // The memes tab puts matching own items first and the mine tab lists them, so these two are
    // searched again; that also sends the selection back to the first item.
    setMineCount(memes.size());
    if (m_tab == Tab::memes || m_tab == Tab::mine)
        runSearch(m_query);
}

void PickerModel::setCollections(std::shared_ptr<const CollectionIndex> index)
{
    // Null is accepted: the collections tab then shows its loading message.
    m_collectionIndex = std::move(index);
    if (m_tab == Tab::collections)
        runCollectionSearch(m_query);
}

// ---- searching

void PickerModel::runSearch(const QString &text, std::optional<Instant> startedAt)
{
    // Published before the tab's search runs, because the status text and the check on late cloud
    // replies both read m_query. Callers may pass m_query itself, so text can be a reference to
    // that very member.
    setQuery(text);
    switch (m_tab) {
    case Tab::memes: runMemesSearch(text, startedAt); break;
    case Tab::collections: runCollectionSearch(text); break;
    case Tab::recent: runRecentSearch(text); break;
    case Tab::mine: runMineSearch(text); break;
    }
}

void PickerModel::runMemesSearch(const QString &text, std::optional<Instant> startedAt)
{
    setCollectionList({});
    // Without an index the results and the status stay as they are, so the initial loading message
    // remains until setIndex runs the search again.
    if (!m_index)
        return;

    const Instant rankStart = std::chrono::steady_clock::now();
    // Only the ranking is inside the compute time; the own-item search and the signals count
    // toward the total time logged below.
    const QList<Meme> ranked = rank(text);
    const double computeMs = millisecondsSince(rankStart);

    // Without tokens there is nothing to match, so own items are left out of the daily mix.
    m_mineMatches = hasTokens(text) ? MineLibrary::search(text, m_mineMemes, ownMatches) : QList<Meme>();
    setResults(withMineFirst(ranked));
    // Kept apart from m_results, which also holds own items: the cloud merge needs the plain local
    // positions to score from.
    m_localResults = ranked;
    // A full window suggests that the index has more to give; a shorter list means the end was
    // reached.
    m_moreAvailable = ranked.size() >= m_window;
    setSelected(0);
    m_userMoved = false;
    // Comes after m_localResults is stored, since the scheduled work reads its size to decide
    // whether to ask the worker.
    scheduleRemote(text);
    setStatus(memesStatusHead() + memesTail);
    // Must follow the selection reset, because the selected item is put first in the prefetch
    // order.
    prefetchSelection();

    // Only searches that carry a start time are logged; reruns caused by new data or a tab switch
    // pass none.
    if (startedAt) {
        const Instant start = *startedAt;
        const qsizetype count = ranked.size(), catalogue = m_byID.size();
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
    // The total includes the user's own items, so "42 results (3 of yours)" means 39 others.
    QString head = QStringLiteral("%1 results").arg(m_results.size());
    if (!m_mineMatches.isEmpty())
        head += QStringLiteral(" (%1 of yours)").arg(m_mineMatches.size());
    return head;
}

QList<Meme> PickerModel::withMineFirst(const QList<Meme> &ranked) const
{
    // Own items lead in their own order and a ranked record with the same id is dropped: own [a,
    // b] and ranked [b, c] give [a, b, c].
    const QSet<QString> mine = idsOf(m_mineMatches);
    QList<Meme> out = m_mineMatches;
    for (const Meme &m : ranked)
        if (!mine.contains(m.id))
            out.append(m);
    return out;
}

double PickerModel::boost(const QString &id, const QString &pickKey) const
{
    // Picks are counted per query key, so choosing an item for one query does not lift it for
    // another. Three picks on a favorite give 0.012 + 0.003 = 0.015; an unknown key or id counts
    // as zero picks.
    const qint64 picks = m_userData.picks().value(pickKey).value(id, 0);
    return pickBoost * double(std::min(picks, maxBoostedPicks)) + (m_favorites.contains(id) ? favoriteBoost : 0.0);
}

QList<Meme> PickerModel::rank(const QString &text)
{
    QList<Meme> list;
    if (!hasTokens(text)) {
        QSet<QString> taken;
        auto take = [&](const QString &id) {
            const auto it = m_byID.constFind(id);
            // Favorites and recents can name stickers or own items that the catalogue lacks; those
            // are skipped, as is an id already taken as a favorite.
            if (it == m_byID.cend() || taken.contains(id))
                return;
            taken.insert(id);
            list.append(*it);
        };
        // Favorites and recents are added without regard to the window; only the daily mix after
        // them stops when the window is full.
        for (const QString &id : m_userData.favorites())
            take(id);
        for (const QString &id : m_userData.recents())
            take(id);
        for (const Meme &m : exploreOrder()) {
            if (list.size() >= m_window)
                break;
            if (!taken.contains(m.id))
                list.append(m);
        }
        return list;
    }

    const QStringList ids = m_index(text, int(m_window));
    const QString pickKey = UserData::key(text);
    std::vector<std::pair<QString, double>> scored;
    scored.reserve(ids.size());
    // The index returns ids best first, so the position alone supplies the base score; the boost
    // then moves picked and favorite items up.
    for (qsizetype i = 0; i < ids.size(); ++i)
        scored.emplace_back(ids[i], 1.0 / (double(i) + rankOffset) + boost(ids[i], pickKey));
    // Stable, so results with equal scores keep the order the index gave them.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    for (const auto &[id, score] : scored) {
        const auto it = m_byID.constFind(id);
        // An id the index knows but the catalogue does not is dropped here, so the list can be
        // shorter than ids.
        if (it != m_byID.cend())
            list.append(*it);
    }
    return list;
}

QList<Meme> PickerModel::exploreOrder()
{
    const qint64 day = today();
    // The mix is reused while both the day and the catalogue size match, which keeps paging and
    // repeated empty queries in one steady order.
    if (day == m_exploreDay && m_explore.size() == m_byID.size())
        return m_explore;
    m_exploreDay = day;
    QList<Meme> all = m_byID.values();
    // A QHash yields its values in no fixed order, so they are sorted by id before the shuffle.
    // With the day as seed, the same catalogue then gives the same mix all day, even after a
    // restart.
    std::sort(all.begin(), all.end(), [](const Meme &a, const Meme &b) { return scalarLess(a.id, b.id); });
    m_explore = shuffled(std::move(all), std::uint64_t(day));
    return m_explore;
}

void PickerModel::loadMoreIfNeeded(qint64 index)
{
    if (m_tab != Tab::memes || !m_moreAvailable || index < m_results.size() - pagingThreshold || !m_index)
        return;
    // The window grows and the query is ranked afresh rather than appended to, so earlier items
    // may shift.
    m_window += pageWindow;
    const QList<Meme> ranked = rank(m_query);
    m_moreAvailable = ranked.size() >= m_window;
    m_localResults = ranked;
    // The selection is remembered by id, and must be read before setResults replaces the list,
    // because its index may point at another item afterwards.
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
        // The list shows collections, not memes, so m_selected must not be used to look into
        // m_results here.
        m_store.prefetch({});
        return;
    }
    // The selected item goes first, then the first twelve results, so at most thirteen files are
    // wanted. Thumbnails cover the first 24 wherever the selection is.
    QList<Meme> wanted;
    if (m_selected >= 0 && m_selected < m_results.size())
        wanted.append(m_results[m_selected]);
    for (const Meme &m : m_results.mid(0, prefetchSpan))
        if (!wanted.contains(m))
            wanted.append(m);
    m_store.prefetch(wanted);
    m_store.preloadThumbnails(m_results.mid(0, thumbnailSpan));
}

// ---- cloud merge

void PickerModel::cancelRemote()
{
    // Two stages may be pending: the work still waiting out its delay, and a request the client
    // has already sent. The client itself is kept for reuse.
    if (m_remoteWork) {
        m_remoteWork->cancel();
        m_remoteWork.reset();
    }
    if (m_remote)
        m_remote->cancel();
}

void PickerModel::scheduleRemote(const QString &text)
{
    // Runs before the early return, so clearing the text or leaving the tab also stops the search
    // for the previous text.
    cancelRemote();
    if (m_tab != Tab::memes || !hasTokens(text))
        return;
    std::shared_ptr<PickerRemote> fresh = currentRemote ? currentRemote() : nullptr;
    // The current client is kept while its identity is unchanged. A different identity replaces
    // it, and no client at all clears m_remote and ends the cloud search.
    if (!(m_remote && fresh && m_remote->identity() == fresh->identity()))
        m_remote = std::move(fresh);
    if (!m_remote)
        return;

    QPointer<PickerModel> self(this);
    // The closures share ownership of the client, so it lives through the delay even if m_remote
    // is replaced meanwhile.
    std::shared_ptr<PickerRemote> client = m_remote;
    WorkItem work([self, client, text] {
        if (!self)
            return;
        // Judged after the delay, against the local results of that moment. With no local results
        // " ok " is not sent, as it trims to two characters, while "cat" is.
        if (client->viaWorker()
            && (self->m_localResults.size() > workerMaxLocal || characterCount(trimBlanks(text)) < workerMinLength))
            return;
        client->search(text, DebugFlags::semanticSearch(), [self, text](std::optional<QList<Meme>> hits, double ms) {
            // A reply counts only while the same text is still the query on the memes tab;
            // otherwise it would overwrite newer results.
            if (!self || self->m_tab != Tab::memes || self->m_query != text || !hits)
                return;
            self->mergeRemote(*hits, text, ms);
        });
    });
    // Stored so that the next keystroke or a tab switch can cancel it before the delay ends.
    m_remoteWork = work;
    after(client->viaWorker() ? workerDelayMs : cloudDelayMs, [work] { work(); });
}

void PickerModel::mergeRemote(const QList<Meme> &hits, const QString &text, double ms)
{
    QHash<QString, double> score;
    QHash<QString, Meme> record;
    for (qsizetype i = 0; i < m_localResults.size(); ++i) {
        const Meme &m = m_localResults[i];
        // Scores from both lists add up, so agreement wins: an item at local index 2 and cloud
        // index 0 gets 1/62 + 1/60 = 0.0328, well above the 0.0167 of an item that leads only one
        // list.
        score[m.id] += 1.0 / (double(i) + rankOffset);
        record.insert(m.id, m);
    }
    for (qsizetype j = 0; j < hits.size(); ++j) {
        const Meme &m = hits[j];
        score[m.id] += 1.0 / (double(j) + rankOffset);
        // The local record is preferred when both sides know the id.
        if (!record.contains(m.id))
            record.insert(m.id, m);
    }
    const QString pickKey = UserData::key(text);
    std::vector<std::pair<QString, double>> fused;
    fused.reserve(score.size());
    for (auto it = score.cbegin(); it != score.cend(); ++it)
        fused.emplace_back(it.key(), it.value() + boost(it.key(), pickKey));
    // Hash order is arbitrary and ties are common, as the leaders of the two lists both score
    // 1/60, so the id breaks ties and keeps the order repeatable.
    std::sort(fused.begin(), fused.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : scalarLess(a.first, b.first);
    });

    std::optional<QString> keep;
    // The selection follows its item only if the user has moved it; otherwise it goes to the new
    // best result.
    if (m_userMoved && m_selected >= 0 && m_selected < m_results.size())
        keep = m_results[m_selected].id;

    const QSet<QString> local = idsOf(m_localResults), mine = idsOf(m_mineMatches);
    qint64 added = 0;
    QList<Meme> merged = m_mineMatches;
    for (const auto &[id, s] : fused) {
        // Counts ids the local ranking lacked, before the list is cut, so it can exceed the number
        // of cloud items on show.
        if (!local.contains(id))
            ++added;
        if (!mine.contains(id))
            merged.append(record.value(id));
    }
    // The merged list, own items included, is held to the current window and never to less than
    // one page.
    merged = merged.mid(0, std::max<qint64>(m_window, pageWindow));
    setResults(merged);

    qint64 select = 0;
    if (keep) {
        const auto it = std::find_if(m_results.cbegin(), m_results.cend(), [&](const Meme &m) { return m.id == *keep; });
        if (it != m_results.cend())
            select = it - m_results.cbegin();
    }
    setSelected(select);

    QString status = QStringLiteral("%1 results").arg(m_results.size());
    if (added > 0)
        status += QStringLiteral(" (+%1 from cloud)").arg(added);
    setStatus(status + cloudTail);
    prefetchSelection();

    Metrics::log(QStringLiteral("search_remote"),
                 {{QStringLiteral("q"), text},
                  {QStringLiteral("ms"), roundedTenth(ms)},
                  {QStringLiteral("hits"), qint64(hits.size())},
                  {QStringLiteral("added"), added},
                  {QStringLiteral("hybrid"), DebugFlags::semanticSearch()}});
}

// ---- the other tabs

void PickerModel::beginTabSearch(const QString &text, bool clearCollectionList)
{
    setQuery(text);
    setSelected(0);
    m_userMoved = false;
    if (clearCollectionList)
        setCollectionList({});
}

void PickerModel::runCollectionSearch(const QString &text)
{
    // The list is not cleared by beginTabSearch, since each branch below sets it.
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
    // Just one of the two lists is filled: collections while browsing, stickers inside an open
    // collection. The other is emptied so no old items linger.
    if (!isOpen) {
        setResults({});
        setCollectionList(m_collectionIndex->search(text));
        setStatus(QStringLiteral("%1 collections · ").arg(m_collectionList.size()) + hints);
    } else {
        // A copy, so a slot run by the setters below cannot change the collection midway.
        const CollectionInfo c = *m_openCollection;
        setCollectionList({});
        setResults(m_collectionIndex->search(c, text));
        // The name goes in last, so a "%1" inside it is not taken for a placeholder.
        setStatus(QStringLiteral("%1 of %2 stickers in %3 · ").arg(m_results.size()).arg(c.count).arg(c.name) + hints);
    }
    prefetchSelection();
}

void PickerModel::runRecentSearch(const QString &text)
{
    beginTabSearch(text, true);
    const QStringList tokens = LocalIndex::tokens(text);
    // The catalogue first, then the stickers, then the user's own items.
    auto lookUp = [&](const QString &id) -> std::optional<Meme> {
        if (const auto it = m_byID.constFind(id); it != m_byID.cend())
            return *it;
        if (m_collectionIndex)
            if (auto sticker = m_collectionIndex->sticker(id))
                return sticker;
        if (const auto it = m_mineByID.constFind(id); it != m_mineByID.cend())
            return *it;
        return std::nullopt;
    };
    // Filters first and cuts afterwards, so a match far down the history can still appear. Ids
    // found nowhere are skipped.
    auto pick = [&](const QStringList &ids) {
        QList<Meme> out;
        for (const QString &id : ids)
            if (const auto found = lookUp(id); found && (tokens.isEmpty() || matches(*found, tokens)))
                out.append(*found);
        return out.mid(0, recentSectionMax);
    };
    const QList<Meme> recent = pick(m_userData.recents());
    const QList<Meme> most = pick(m_userData.mostUsedIDs(mostUsedMinUses, mostUsedAsked));

    QList<RecentSection> sections;
    if (!recent.isEmpty())
        sections.append({QStringLiteral("recent"), QStringLiteral("Recently used"), 0, recent});
    // Each section stores where it starts in the flat result list. With 10 recent items, "Most
    // used" starts at 10, and index 12 is its third item.
    if (!most.isEmpty())
        sections.append({QStringLiteral("most"), QStringLiteral("Most used"), recent.size(), most});
    setRecentSections(sections);
    // Must join the sections in the same order as their start values, because selection and
    // recentCellID both use this flat index.
    setResults(recent + most);
    setStatus(QStringLiteral("%1 recent · %2 most used").arg(recent.size()).arg(most.size()) + otherTabTail);
    prefetchSelection();
}

void PickerModel::runMineSearch(const QString &text)
{
    beginTabSearch(text, true);
    const QList<Meme> own = MineLibrary::search(text, m_mineMemes, mineTabMax);
    const QList<Meme> favs = favoriteStickers(text);
    setResults(own + favs);
    // Tests the whole set of own items, not the matches, so for a user who has some, a query that
    // finds none reads as zero counts rather than as an empty tab.
    if (!m_mineMemes.isEmpty() || !favs.isEmpty())
        setStatus(QStringLiteral("%1 yours · %2 favorite stickers").arg(own.size()).arg(favs.size()) + otherTabTail);
    else
        setStatus(QStringLiteral("Nothing here yet. Click ＋ Add to bring in your Genmoji or images, or press Ctrl+D "
                                 "on a sticker. Yours stay on this computer."));
    prefetchSelection();
}

QList<Meme> PickerModel::favoriteStickers(const QString &text) const
{
    QList<Meme> out;
    if (!m_collectionIndex)
        return out;
    const QStringList tokens = LocalIndex::tokens(text);
    const QStringList &favorites = m_userData.favorites(); // newest first
    // Walks the list backwards to show the latest favorite first. Favorites that are not stickers
    // have no entry in the collection index and drop out.
    for (auto it = favorites.crbegin(); it != favorites.crend(); ++it)
        if (const auto sticker = m_collectionIndex->sticker(*it); sticker && (tokens.isEmpty() || matches(*sticker, tokens)))
            out.append(*sticker);
    return out;
}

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
    const QStringList words = LocalIndex::tokens(text);
    // Each token must begin some word, in any field and any order: "ca sad" matches "sad cat", but
    // "at" does not match "cat".
    return std::all_of(tokens.cbegin(), tokens.cend(), [&](const QString &token) {
        return std::any_of(words.cbegin(), words.cend(), [&](const QString &word) { return word.startsWith(token); });
    });
}

// ---- tabs, selection and actions

void PickerModel::switchTab(Tab tab)
{
    // Choosing the current tab does nothing at all, not even a search; startTour makes up for that
    // itself.
    if (tab == m_tab)
        return;
    // Stops a pending cloud search before the tab changes. The query is kept, so the new tab opens
    // filtered by the same text.
    cancelRemote();
    setTab(tab);
    setOpenCollection(std::nullopt);
    runSearch(m_query);
}

void PickerModel::toggleTab()
{
    switch (m_tab) {
    case Tab::memes: switchTab(Tab::collections); break;
    case Tab::collections: switchTab(Tab::recent); break;
    case Tab::recent: switchTab(Tab::mine); break;
    case Tab::mine: switchTab(Tab::memes); break;
    }
}

// Tells which list m_selected indexes: the collections when true, m_results otherwise. Code that
// uses the selection checks this first.
bool PickerModel::showingCollectionList() const { return m_tab == Tab::collections && !m_openCollection; }

qint64 PickerModel::itemCount() const { return showingCollectionList() ? m_collectionList.size() : m_results.size(); }

void PickerModel::move(qint64 dx, qint64 dy)
{
    m_userMoved = true;
    const qint64 count = itemCount();
    if (count == 0)
        return;
    // Clamped, not wrapped: with 4 columns and 6 items, down from 1 gives 5, and down again asks
    // for 9 and stays at 5.
    setSelected(std::clamp(m_selected + dx + dy * m_columns, qint64(0), count - 1));
    prefetchSelection();
}

void PickerModel::insertSelected()
{
    if (showingCollectionList()) {
        if (m_selected >= 0 && m_selected < m_collectionList.size())
            open(CollectionInfo(m_collectionList[m_selected])); // a copy: opening empties the list
        return;
    }
    if (m_selected >= 0 && m_selected < m_results.size() && onInsert)
        onInsert(Meme(m_results[m_selected]));
}

void PickerModel::open(const CollectionInfo &collection)
{
    setOpenCollection(collection);
    // The query is emptied before the token changes, because the search field copies the query
    // when it sees a new token.
    setQuery(QString());
    setFocusToken(m_focusToken + 1);
    runCollectionSearch(QString());
}

bool PickerModel::handleEscape()
{
    // False means there was no open collection to leave, so the key is still the caller's to
    // handle.
    if (m_tab != Tab::collections || !m_openCollection)
        return false;
    setOpenCollection(std::nullopt);
    setQuery(QString());
    setFocusToken(m_focusToken + 1);
    runCollectionSearch(QString());
    return true;
}

void PickerModel::toggleFavoriteSelected()
{
    if (showingCollectionList() || m_selected < 0 || m_selected >= m_results.size())
        return;
    const QString id = m_results[m_selected].id;
    QSet<QString> favorites = m_favorites;
    // The return value says whether the id is a favorite now. The published set is updated to
    // match, and the new boost takes effect at the next ranking.
    if (m_userData.toggleFavorite(id))
        favorites.insert(id);
    else
        favorites.remove(id);
    setFavorites(favorites);
}

QString PickerModel::placeholder() const
{
    switch (m_tab) {
    case Tab::memes: return QStringLiteral("Search memes…");
    case Tab::collections:
        return m_openCollection ? QStringLiteral("Search in %1…").arg(m_openCollection->name)
                                : QStringLiteral("Search collections…");
    case Tab::recent: return QStringLiteral("Search memes you used…");
    case Tab::mine: return QStringLiteral("Search my Genmoji, images and favorite stickers…");
    }
    return {};
}

std::optional<Meme> PickerModel::cover(const CollectionInfo &collection) const
{
    if (!m_collectionIndex)
        return std::nullopt;
    return m_collectionIndex->sticker(collection.cover);
}

std::optional<QString> PickerModel::recentCellID(qint64 index) const
{
    // An item can be in both sections, so the section id is part of the cell id: "recent-x" and
    // "most-x" stay distinct. An index outside the sections gives nothing.
    for (const RecentSection &section : m_recentSections)
        if (section.start <= index && index < section.start + section.items.size())
            return section.id + QLatin1Char('-') + section.items[index - section.start].id;
    return std::nullopt;
}

// ---- captions

void PickerModel::beginCaption()
{
    // A caption already open is left alone, so a repeated shortcut does not discard the text typed
    // so far.
    if (m_caption || showingCollectionList() || m_selected < 0 || m_selected >= m_results.size())
        return;
    const Meme meme = m_results[m_selected];
    setCaption(CaptionState{meme, std::nullopt, QString(), QString()});
    setCaptionPreview(std::nullopt);
    setCaptionFocus(0);
    setCaptionFocusToken(m_captionFocusToken + 1);

    // The state is set first: a cached image answers before this returns.
    // The decode runs on a worker, within the image layer's size limits; its
    // answer counts only while the caption is still for this meme.
    QPointer<PickerModel> self(this);
    m_store.ensureFull(meme, [self, id = meme.id](std::optional<QUrl> file) {
        if (!self || !self->m_caption || self->m_caption->meme.id != id)
            return;
        // With no local file there is nothing to draw on, so the caption closes instead of waiting
        // without an image.
        if (!file || !file->isLocalFile()) {
            self->cancelCaption();
            return;
        }
        Dispatch::async(Dispatch::QoS::userInitiated, [self, id, path = file->toLocalFile()] {
            QImage image = Images::decodeFile(path);
            Dispatch::main([self, id, image = std::move(image)] {
                // Checked again, because the caption may have been closed or moved to another meme
                // during the decode.
                if (!self || !self->m_caption || self->m_caption->meme.id != id)
                    return;
                if (image.isNull()) {
                    self->cancelCaption();
                    return;
                }
                // Only the image is set, in place, so text typed while it loaded is kept; the
                // change signal is therefore emitted by hand.
                self->m_caption->base = image;
                emit self->captionChanged();
                self->updateCaptionPreview();
            });
        });
    });
}

void PickerModel::cancelCaption()
{
    setCaption(std::nullopt);
    setCaptionPreview(std::nullopt);
    // Hands the keyboard back to the search field, which takes focus when the token moves.
    setFocusToken(m_focusToken + 1);
}

void PickerModel::insertCaption()
{
    // Until the image has been decoded, inserting does nothing and the caption stays open.
    if (!m_caption || !m_caption->base)
        return;
    const CaptionState state = *m_caption;
    // With both lines blank the original meme is inserted as it is, not a rendered image.
    if (trimBlanks(state.top).isEmpty() && trimBlanks(state.bottom).isEmpty()) {
        if (onInsert)
            onInsert(state.meme);
    } else if (onInsertCaptioned) {
        onInsertCaptioned(state.meme, *state.base, state.top, state.bottom);
    }
    setCaption(std::nullopt);
    setCaptionPreview(std::nullopt);
}

PickerModel::TextBinding PickerModel::captionBinding(bool top)
{
    // The pair may outlive the caption or the model: reading then gives an empty text and writing
    // changes nothing.
    QPointer<PickerModel> self(this);
    return {
        [self, top] {
            if (!self || !self->m_caption)
                return QString();
            return top ? self->m_caption->top : self->m_caption->bottom;
        },
        [self, top](const QString &text) {
            if (!self)
                return;
            if (self->m_caption) {
                (top ? self->m_caption->top : self->m_caption->bottom) = text;
                emit self->captionChanged();
            }
            self->updateCaptionPreview();
        },
    };
}

void PickerModel::updateCaptionPreview()
{
    if (!m_caption || !m_caption->base)
        return;
    // If rendering yields nothing, the last preview stays on show.
    if (auto preview = CaptionRenderer::render(*m_caption->base, m_caption->top, m_caption->bottom, previewMaxSide))
        setCaptionPreview(std::move(preview));
}

// ---- the guided tour

void PickerModel::startTour()
{
    setCaption(std::nullopt);
    setCaptionPreview(std::nullopt);
    // Emptied before the tab is applied, because switchTab searches with m_query.
    setQuery(QString());
    setTourStep(0);
    const Tab before = m_tab;
    applyTourTab();
    // Already on the step's tab, no search ran: clear the previous query's
    // results too, and let the search field drop its old text.
    if (m_tab == before)
        runSearch(QString());
    setFocusToken(m_focusToken + 1);
}

void PickerModel::applyTourTab()
{
    const QList<TourStep> steps = TourStep::all();
    // A step outside the list leaves the tab as it is.
    if (m_tourStep && *m_tourStep >= 0 && *m_tourStep < steps.size())
        switchTab(steps[*m_tourStep].tab);
}

void PickerModel::tourNext()
{
    if (!m_tourStep)
        return;
    // Going on from the last step ends the tour by force, which is how a first tour gets
    // completed.
    if (*m_tourStep + 1 < TourStep::all().size()) {
        setTourStep(*m_tourStep + 1);
        applyTourTab();
    } else {
        endTour(true);
    }
}

void PickerModel::tourBack()
{
    if (!m_tourStep || *m_tourStep == 0)
        return;
    setTourStep(*m_tourStep - 1);
    applyTourTab();
}

void PickerModel::endTour(bool force)
{
    if (!m_tourStep)
        return;
    // A first tour ends only by going past its last step.
    if (!force && !DebugFlags::tourSeen())
        return;
    setTourStep(std::nullopt);
    DebugFlags::setTourSeen(true);
    // Does nothing if the memes tab is already open; the token change after it returns focus to
    // the search field either way.
    switchTab(Tab::memes);
    setFocusToken(m_focusToken + 1);
}
