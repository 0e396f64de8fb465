// The catalogue: the local index opened, the server's copy compared and built in.
#include "App/AppDelegate.h"

#include "EventLog/Metrics.h"
#include "Insert/Toast.h"
#include "Panel/PanelController.h"
#include "Platform/Dispatch.h"
#include "Platform/Elapsed.h"
#include "Platform/SystemLog.h"
#include "Search/LocalIndex.h"

#include <QJsonObject>
#include <QPointer>

#include <malloc.h>

namespace {

// Loads the meme catalogue in two stages and hands it to the picker's model. reloadIndex opens the
// local index off the main thread, indexOpened shows the records stored in it, and
// startCatalogueDownload then asks the store for the server's catalogue. indexLoaded stops when
// the signatures match; otherwise it rebuilds the index in the background and sets it on the
// model. Answers of a replaced load are dropped by comparing m_indexLoads or m_loadedStress, and
// m_catalogueFailed lets retryFailedLoads ask again.
const QString kLoadFailed = QStringLiteral("Index failed to load. Is the server running?");

// What loading a catalogue freed (its decoding, the index's building, on
// several threads) stays with the allocator until handed back: tens of
// megabytes for a large catalogue.
void returnFreedMemory()
{
#ifdef __GLIBC__
    // malloc_trim exists only in glibc, hence the guard; with another C library this function does
    // nothing.
    Dispatch::async(Dispatch::QoS::utility, [] { malloc_trim(0); });
#endif
}

// The returned search shares ownership of the index, so the index lives as long as the model keeps
// the search, even after m_localIndex points to another one.
PickerModel::IndexSearch searchOf(const std::shared_ptr<LocalIndex> &index)
{
    return [index](const SearchText &query, int limit) { return index->search(query, limit); };
}

}

void AppDelegate::reloadIndex()
{
    const bool stress = DebugFlags::stressIndex();
    // Set before the index is open: settingsDidChange compares against it and so does not start
    // the same reload twice.
    m_loadedStress = stress;
    const QString path = appFile(stress ? QStringLiteral("index_stress.sqlite") : QStringLiteral("index.sqlite"));
    // Two quick reloads get, say, 1 and 2. When the answer of 1 arrives, m_indexLoads is 2 and
    // indexOpened drops it.
    const quint64 load = ++m_indexLoads;
    QPointer<AppDelegate> self(this);
    // The captures are evaluated here, on the caller's thread, so the worker reads no member. An
    // index opened earlier for this path is reused; value() gives null for a new path, and only
    // then is the file opened.
    Dispatch::async(Dispatch::QoS::userInitiated,
                    [self, load, path, stress, open = openIndex, index = m_indexes.value(path)]() mutable {
        if (!index)
            index = open(path);
        std::shared_ptr<const MemeCatalogue> cached;
        std::optional<QString> stored;
        if (index) {
            stored = index->signature();
            cached = index->loadCached();
        }
        Dispatch::main([self, load, path, stress, index, cached, stored] {
            if (self)
                self->indexOpened(load, path, stress, index, cached, stored);
        });
    });
}

void AppDelegate::indexOpened(quint64 load, const QString &path, bool stress, std::shared_ptr<LocalIndex> index,
                              std::shared_ptr<const MemeCatalogue> cached, std::optional<QString> stored)
{
    if (load != m_indexLoads)
        return; // a newer reload is on its way
    if (!index) {
        SystemLog::line(QStringLiteral("could not open local index"));
        return;
    }
    // Kept by path, so switching the stress setting back and forth finds each index already open.
    m_indexes.insert(path, index);
    m_localIndex = index;
    if (index->readOnly() && !m_indexReadOnlyShown) {
        m_indexReadOnlyShown = true;
        Toast::show(QStringLiteral("The disk is full. Gorvane searches the memes it has and takes in new ones when "
                                   "there is room again."),
                    6);
    }
    // The stored records go on show at once, so searching works while the download still runs.
    if (cached) {
        m_controller->model().setIndex(searchOf(index), cached);
        Metrics::log(QStringLiteral("index_loaded"), {{"count", qint64(cached->size())}, {"stress", stress},
                                                      {"source", "disk"}});
        returnFreedMemory();
    } else {
        // A signature without records would match the server's catalogue
        // and leave nothing to show: such an index is rebuilt.
        stored.reset();
    }
    startCatalogueDownload(stress, stored, index);
}

void AppDelegate::startCatalogueDownload(bool stress, std::optional<QString> storedSignature,
                                         std::shared_ptr<LocalIndex> index)
{
    // Both flags change before the request starts; m_catalogueLoading keeps retryFailedLoads from
    // starting a second download meanwhile.
    m_catalogueFailed = false;
    m_catalogueLoading = true;
    QPointer<AppDelegate> self(this);
    m_store.loadIndex(
        stress,
        [self, stress, storedSignature, index](std::shared_ptr<const MemeCatalogue> memes,
                                               std::optional<QString> signature) {
            if (self)
                self->indexLoaded(std::move(memes), std::move(signature), stress, storedSignature, index);
        },
        storedSignature);
}

void AppDelegate::indexLoaded(std::shared_ptr<const MemeCatalogue> memes, std::optional<QString> signature, bool stress,
                              std::optional<QString> storedSignature, std::shared_ptr<LocalIndex> index)
{
    // The setting changed while the download ran: the answer is dropped before it touches the
    // flags or the model.
    if (!m_loadedStress || *m_loadedStress != stress)
        return;
    m_catalogueLoading = false;
    PickerModel &model = m_controller->model();
    // The stored catalogue came from these very bytes (not decoded again).
    if (storedSignature && signature == storedSignature) {
        returnFreedMemory();
        return;
    }
    // A failed download replaces nothing. The error text appears only when the model has no index,
    // so a catalogue already on show stays usable.
    if (!memes || !signature) {
        m_catalogueFailed = true;
        if (!model.hasIndex()) {
            model.setResults({});
            model.setStatus(kLoadFailed);
        }
        return;
    }
    QPointer<AppDelegate> self(this);
    const Clock::time_point start = Clock::now();
    Dispatch::async(Dispatch::QoS::userInitiated,
                    [self, index, memes = std::move(memes), signature = *signature, stress, start] {
        // The rebuild runs on the worker, and the model gets the new records only after it
        // succeeded. The shared pointer keeps them alive until then.
        const bool ok = index->rebuild(*memes, signature);
        Dispatch::main([self, index, memes, stress, start, ok] {
            // Tested again, as the setting can change during the rebuild too.
            if (!self || self->m_loadedStress != stress)
                return;
            PickerModel &model = self->m_controller->model();
            if (!ok) {
                SystemLog::line(QStringLiteral("local index rebuild failed"));
                self->m_catalogueFailed = true;
                if (!model.hasIndex())
                    model.setStatus(kLoadFailed);
                return;
            }
            model.setIndex(searchOf(index), memes);
            Metrics::log(QStringLiteral("index_loaded"), {{"count", qint64(memes->size())},
                                                          {"stress", stress},
                                                          {"source", "server"},
                                                          {"rebuild_ms", Elapsed::msSince(start)}});
            returnFreedMemory();
        });
    });
}

void AppDelegate::retryFailedLoads()
{
    // The last two tests also guard the dereferences below.
    if (m_catalogueFailed && !m_catalogueLoading && m_localIndex && m_loadedStress) {
        // The signature is sent only if a catalogue is on show. Without one, a matching answer
        // would end indexLoaded early and leave the panel empty.
        const bool shown = m_controller->model().hasIndex();
        startCatalogueDownload(*m_loadedStress, shown ? m_localIndex->signature() : std::nullopt, m_localIndex);
    }
    if (m_collectionsFailed && !m_collectionsLoading)
        startCollectionsDownload();
}
