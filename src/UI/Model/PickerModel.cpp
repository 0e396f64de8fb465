/*
 * Keeps the picker's state and turns user actions and newly loaded data into searches. The setters
 * store a value and emit its signal; they check nothing, so ranges are the callers' concern.
 * runSearch records the query and hands it to the current tab's search, and loading or switching
 * tabs leads back there. One selection index serves both the collection list and the result grid,
 * and showingCollectionList tells which of them it points into.
 */
#include "UI/Model/PickerModel.h"

#include "Data/UserData.h"
#include "Platform/Dispatch.h"

#include <QDate>

#include <algorithm>

PickerModel::PickerModel(PickerStore &store, UserData &userData, QObject *parent)
    : QObject(parent), m_status(QStringLiteral("Loading index…")), m_store(store), m_userData(userData)
{
    currentRemote = &PickerRemote::current;
    after = [this](int ms, std::function<void()> fn) { Dispatch::after(ms, this, std::move(fn)); };
    today = [] { return QDate::currentDate().toJulianDay(); };
    m_favorites = QSet<QString>(userData.favorites().begin(), userData.favorites().end());
}

PickerModel::~PickerModel()
{
    // Queued cloud work must not come back to a model that no longer exists.
    if (m_remoteWork)
        m_remoteWork->cancel();
}

// ---- published fields

void PickerModel::setColumns(qint64 columns) { m_columns = columns; emit columnsChanged(); }
// Stores the text without searching; runSearch, open and handleEscape start the search themselves
// afterwards.
void PickerModel::setQuery(const QString &query) { m_query = query; emit queryChanged(); }
void PickerModel::setResults(const QList<Meme> &results) { m_results = results; emit resultsChanged(); }
void PickerModel::setSelected(qint64 index) { m_selected = index; emit selectedChanged(); }
// open and handleEscape pass the old value plus one, so two requests in a row still differ.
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

void PickerModel::setIndex(IndexSearch index, std::shared_ptr<const MemeCatalogue> memes)
{
    // Index, catalogue and explore day are all replaced before the search below. m_explore holds
    // positions in the catalogue, so an order made for the old one must not be used with the new.
    m_index = std::move(index);
    // Freeing a large catalogue would cost this frame.
    if (auto old = std::exchange(m_catalogue, std::move(memes)))
        Dispatch::async(Dispatch::QoS::utility, [old = std::move(old)]() mutable { old.reset(); });
    // The same catalogue gets the same mix back.
    m_exploreDay = -1;
    runSearch(m_query);
}

void PickerModel::setMine(const QList<Meme> &memes)
{
    m_mineMemes = memes;
    m_mineByID.clear();
    // The first meme with a given id wins; a plain insert would let a later duplicate replace it.
    for (const Meme &m : memes)
        if (!m_mineByID.contains(m.id))
            m_mineByID.insert(m.id, m);
    setMineCount(memes.size());
    // The Memes tab is searched again too, because its results can include the user's own items.
    if (m_tab == Tab::memes || m_tab == Tab::mine)
        runSearch(m_query);
}

void PickerModel::setCollections(std::shared_ptr<const CollectionIndex> index)
{
    m_collectionIndex = std::move(index);
    if (m_tab == Tab::collections)
        runCollectionSearch(m_query);
}

// ---- searching

void PickerModel::runSearch(const QString &text, std::optional<Instant> startedAt)
{
    // Raised before the tab's search publishes anything, so a listener to those signals already
    // reads the new count.
    ++m_revealCount;
    setQuery(text);
    switch (m_tab) {
    case Tab::memes: runMemesSearch(text, startedAt); break;
    case Tab::collections: runCollectionSearch(text); break;
    case Tab::recent: runRecentSearch(text); break;
    case Tab::mine: runMineSearch(text); break;
    }
}

// ---- tabs, selection and actions

void PickerModel::switchTab(Tab tab)
{
    if (tab == m_tab)
        return;
    // Cancelled before the tab changes, so that a cloud answer for the old tab does not land in
    // the new one. The query carries over, while an open collection is closed, so Collections
    // starts from its list.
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

bool PickerModel::showingCollectionList() const { return m_tab == Tab::collections && !m_openCollection; }

qint64 PickerModel::itemCount() const { return showingCollectionList() ? m_collectionList.size() : m_results.size(); }

void PickerModel::move(qint64 dx, qint64 dy)
{
    m_userMoved = true;
    ++m_revealCount;
    const qint64 count = itemCount();
    // Besides having nothing to select, an empty list would give clamp an upper bound of -1, below
    // its lower bound, which is undefined.
    if (count == 0)
        return;
    // With 4 columns and 10 items, down from 5 gives 9, down from 7 gives 11 and stops at 9, and
    // up from 1 gives -3 and stops at 0. Right from 3 goes on to 4, the start of the next row.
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
    // The index is checked because setSelected accepts any value. The callback gets a copy, which
    // stays valid if it changes the results.
    if (m_selected >= 0 && m_selected < m_results.size() && onInsert)
        onInsert(Meme(m_results[m_selected]));
}

void PickerModel::open(const CollectionInfo &collection)
{
    // Set before the search, which depends on whether a collection is open. The tab is not changed
    // here, so callers must already be on Collections.
    setOpenCollection(collection);
    setQuery(QString());
    setFocusToken(m_focusToken + 1);
    runCollectionSearch(QString());
}

bool PickerModel::handleEscape()
{
    // False means that there was no open collection to leave and the key is still the caller's to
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
    // The stored user data decides, and its answer says whether the id is now a favorite. The copy
    // is changed first and published once; no search is run here, so the results stay as they are.
    QSet<QString> favorites = m_favorites;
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
    // Collections may not have been loaded yet.
    if (!m_collectionIndex)
        return std::nullopt;
    return m_collectionIndex->sticker(collection.cover);
}

std::optional<QString> PickerModel::recentCellID(qint64 index) const
{
    // The section's id is part of the key because one meme may stand in both sections. If "recent"
    // starts at 0 with 8 items and "most" at 8, index 10 is item 2 of "most" and gives "most-"
    // plus its id. An index outside the sections gives nothing.
    for (const RecentSection &section : m_recentSections)
        if (section.start <= index && index < section.start + section.items.size())
            return section.id + QLatin1Char('-') + section.items[index - section.start].id;
    return std::nullopt;
}
