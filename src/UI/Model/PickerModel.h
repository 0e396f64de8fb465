#pragma once
#include "Platform/WorkItem.h"
#include "Search/CollectionIndex.h"
#include "Search/CollectionInfo.h"
#include "Search/Meme.h"
#include "Search/MemeCatalogue.h"
#include "Search/SearchText.h"
#include "UI/Model/PickerServices.h"
#include "UI/Model/PickerTab.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class UserData;

// The one observable model behind the picker panel: what it shows (tab, query,
// grid items, selection, status line, caption, tour step) and every action the
// user can take on it. Each published field has its own change signal, emitted
// at every assignment. GUI thread only; no widget.
class PickerModel : public QObject
{
    Q_OBJECT
public:
    using Tab = PickerTab;

    struct RecentSection
    {
        QString id; // "recent" or "most"
        QString title;
        qint64 start = 0; // index in results of the first item
        QList<Meme> items;
        bool operator==(const RecentSection &) const = default;
    };

    struct CaptionState
    {
        Meme meme;
        std::optional<QImage> base; // the decoded full image, once loaded
        QString top;
        QString bottom;
    };

    // A two-way text binding for one caption line.
    struct TextBinding
    {
        std::function<QString()> get;
        std::function<void(const QString &)> set;
    };

    using Instant = std::chrono::steady_clock::time_point;
    // The catalogue index as the picker asks it: matching ids, best first.
    using IndexSearch = std::function<QStringList(const SearchText &query, int limit)>;

    static constexpr int pageWindow = 60;

    PickerModel(PickerStore &store, UserData &userData, QObject *parent = nullptr);
    ~PickerModel() override;

    // Seams: the program's defaults are the configured cloud client, the GUI
    // thread's timers and the local calendar day; tests replace them.
    std::function<std::shared_ptr<PickerRemote>()> currentRemote;
    std::function<void(int ms, std::function<void()>)> after;
    std::function<qint64()> today;

    // Callbacks, fired only when installed.
    std::function<void(const Meme &)> onInsert;
    std::function<void(const Meme &, const QImage &, const QString &, const QString &)> onInsertCaptioned;
    std::function<void()> onClose;
    std::function<void()> onImport;
    std::function<void()> onImportMine;
    std::function<void()> onShowMenu;
    std::function<void()> onChangeHotKey;

    // Published state.
    qint64 columns() const { return m_columns; }
    void setColumns(qint64 columns);
    const QString &query() const { return m_query; }
    const QList<Meme> &results() const { return m_results; }
    void setResults(const QList<Meme> &results);
    qint64 selected() const { return m_selected; }
    void setSelected(qint64 index);
    qint64 focusToken() const { return m_focusToken; }
    void setFocusToken(qint64 token);
    const QString &status() const { return m_status; }
    void setStatus(const QString &status);
    bool accessibilityOK() const { return m_accessibilityOK; }
    void setAccessibilityOK(bool ok);
    const QSet<QString> &favorites() const { return m_favorites; }
    const QList<RecentSection> &recentSections() const { return m_recentSections; }
    Tab tab() const { return m_tab; }
    const QList<CollectionInfo> &collectionList() const { return m_collectionList; }
    const std::optional<CollectionInfo> &openCollection() const { return m_openCollection; }
    qint64 mineCount() const { return m_mineCount; }
    const std::optional<CaptionState> &caption() const { return m_caption; }
    void setCaption(std::optional<CaptionState> caption);
    const std::optional<QImage> &captionPreview() const { return m_captionPreview; }
    void setCaptionPreview(std::optional<QImage> preview);
    qint64 captionFocus() const { return m_captionFocus; }
    void setCaptionFocus(qint64 line);
    qint64 captionFocusToken() const { return m_captionFocusToken; }
    void setCaptionFocusToken(qint64 token);
    std::optional<qint64> tourStep() const { return m_tourStep; }
    // Shows a step as it is, without switching to its tab.
    void setTourStep(std::optional<qint64> step);

    // Plain state.
    PickerStore &store() const { return m_store; }
    UserData &userData() const { return m_userData; }
    bool hasIndex() const { return bool(m_index); }
    const std::shared_ptr<const CollectionIndex> &collectionIndex() const { return m_collectionIndex; }
    const QList<Meme> &mineMemes() const { return m_mineMemes; }
    const QList<Meme> &mineMatches() const { return m_mineMatches; }
    const QList<Meme> &localResults() const { return m_localResults; }
    bool userMoved() const { return m_userMoved; }
    void setUserMoved(bool moved) { m_userMoved = moved; }
    // Counts what must bring the selection into view even where it leaves the
    // selection as it was: every search (every opening runs one) and every
    // arrow-key move.
    qint64 revealCount() const { return m_revealCount; }
    qint64 window() const { return m_window; }
    void setWindow(qint64 window) { m_window = window; }
    bool moreAvailable() const { return m_moreAvailable; }

    // Loading, from the shell. The replaced catalogue is freed on a worker.
    void setIndex(IndexSearch index, std::shared_ptr<const MemeCatalogue> memes);
    void setMine(const QList<Meme> &memes);
    void setCollections(std::shared_ptr<const CollectionIndex> index);

    // Searching: the current tab's search for the text. A start instant (the
    // keystroke's) makes the Memes tab log its "search" event.
    void runSearch(const QString &text, std::optional<Instant> startedAt = std::nullopt);
    void loadMoreIfNeeded(qint64 index);
    void prefetchSelection();

    // Tabs, selection, actions.
    void switchTab(Tab tab);
    void toggleTab();
    qint64 itemCount() const;
    bool showingCollectionList() const;
    void move(qint64 dx, qint64 dy);
    void insertSelected();
    void open(const CollectionInfo &collection);
    bool handleEscape();
    void toggleFavoriteSelected();

    // Derived values for the views.
    QString placeholder() const;
    std::optional<Meme> cover(const CollectionInfo &collection) const;
    std::optional<QString> recentCellID(qint64 index) const;

    // Captions.
    void beginCaption();
    void cancelCaption();
    void insertCaption();
    TextBinding captionBinding(bool top);

    // The guided tour.
    void startTour();
    void tourNext();
    void tourBack();
    void endTour(bool force);
    // Switches to the shown step's tab; nothing without a step.
    void applyTourTab();

    // A Fisher-Yates shuffle driven by SplitMix64: the same seed, the same order.
    template <typename T>
    static QList<T> shuffled(QList<T> list, std::uint64_t seed);

signals:
    void columnsChanged();
    void queryChanged();
    void resultsChanged();
    void selectedChanged();
    void focusTokenChanged();
    void statusChanged();
    void accessibilityOKChanged();
    void favoritesChanged();
    void recentSectionsChanged();
    void tabChanged();
    void collectionListChanged();
    void openCollectionChanged();
    void mineCountChanged();
    void captionChanged();
    void captionPreviewChanged();
    void captionFocusChanged();
    void captionFocusTokenChanged();
    void tourStepChanged();

private:
    void setQuery(const QString &query);
    void setFavorites(const QSet<QString> &favorites);
    void setRecentSections(const QList<RecentSection> &sections);
    void setTab(Tab tab);
    void setCollectionList(const QList<CollectionInfo> &list);
    void setOpenCollection(std::optional<CollectionInfo> collection);
    void setMineCount(qint64 count);

    // Memes tab.
    void runMemesSearch(const QString &text, std::optional<Instant> startedAt);
    QList<Meme> rank(const SearchText &query);
    const QList<std::uint32_t> &exploreOrder();
    double boost(const QString &id, const QString &pickKey) const;
    QList<Meme> withMineFirst(const QList<Meme> &ranked) const;
    QString memesStatusHead() const;

    // Cloud merge.
    void scheduleRemote(const SearchText &query);
    void cancelRemote();
    void mergeRemote(const QList<Meme> &hits, const QString &text, double ms);

    // Other tabs.
    void beginTabSearch(const QString &text, bool clearCollectionList);
    void runCollectionSearch(const QString &text);
    void runRecentSearch(const QString &text);
    void runMineSearch(const QString &text);
    QList<Meme> favoriteStickers(const SearchText &query) const;
    static bool matches(const Meme &meme, const QStringList &tokens);

    void updateCaptionPreview();

    qint64 m_columns = 4;
    QString m_query;
    QList<Meme> m_results;
    qint64 m_selected = 0;
    qint64 m_focusToken = 0;
    QString m_status;
    bool m_accessibilityOK = true;
    QSet<QString> m_favorites;
    QList<RecentSection> m_recentSections;
    Tab m_tab = Tab::memes;
    QList<CollectionInfo> m_collectionList;
    std::optional<CollectionInfo> m_openCollection;
    std::shared_ptr<const CollectionIndex> m_collectionIndex;
    QList<Meme> m_mineMemes;
    QHash<QString, Meme> m_mineByID;
    QList<Meme> m_mineMatches;
    qint64 m_mineCount = 0;
    std::optional<CaptionState> m_caption;
    std::optional<QImage> m_captionPreview;
    qint64 m_captionFocus = 0;
    qint64 m_captionFocusToken = 0;
    PickerStore &m_store;
    UserData &m_userData;
    IndexSearch m_index;
    std::shared_ptr<const MemeCatalogue> m_catalogue;
    QList<std::uint32_t> m_explore; // catalogue positions
    qint64 m_exploreDay = -1;
    std::shared_ptr<PickerRemote> m_remote;
    std::optional<WorkItem> m_remoteWork;
    QList<Meme> m_localResults;
    bool m_userMoved = false;
    qint64 m_revealCount = 0;
    qint64 m_window = pageWindow;
    bool m_moreAvailable = false;
    std::optional<qint64> m_tourStep;
};

template <typename T>
QList<T> PickerModel::shuffled(QList<T> list, std::uint64_t seed)
{
    const qsizetype n = list.size();
    if (n < 2)
        return list;
    constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;
    std::uint64_t state = seed + golden;
    for (qsizetype i = n - 1; i >= 1; --i) {
        state += golden;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z = z ^ (z >> 31);
        const auto j = qsizetype(z % std::uint64_t(i + 1));
        if (j != i)
            list.swapItemsAt(i, j);
    }
    return list;
}
