// The collections: kept copies first, then the server's, merged with the user's own.
#include "App/AppDelegate.h"

#include "EventLog/Metrics.h"
#include "Panel/PanelController.h"
#include "Platform/AtomicFile.h"
#include "Platform/Dispatch.h"
#include "Platform/Elapsed.h"
#include "Platform/LocalFile.h"
#include "Platform/SystemLog.h"
#include "Search/CollectionIndex.h"

#include <QJsonObject>
#include <QPointer>

namespace {

// Shows collections from three sources: the copies kept on disk, the server's files and the user's
// own. Both the kept and the downloaded bytes pass through decodeServerFiles, which stores the
// result in m_adminCollections and m_adminStickers; applyCollections then joins these with the
// user's and builds one index for the model. Decoding and building run off the main thread, and a
// counter for each of the two steps keeps late results from replacing newer ones.
constexpr qint64 kKeptFileCap = 64 * 1024 * 1024;

std::optional<QByteArray> readKept(const QString &path)
{
    return LocalFile::read(path, kKeptFileCap);
}

}

void AppDelegate::reloadCollections()
{
    m_keptCollections = readKept(appFile(QStringLiteral("collections.json")));
    m_keptStickers = readKept(appFile(QStringLiteral("stickers.json")));
    // Applied before the kept files are decoded, so the user's own collections need not wait for
    // them or for the server.
    applyCollections();
    // The two files are used only as a pair. They are passed with keep false, as they are on disk
    // already.
    if (m_keptCollections && m_keptStickers)
        decodeServerFiles(*m_keptCollections, *m_keptStickers, false);
    startCollectionsDownload();
}

void AppDelegate::startCollectionsDownload()
{
    m_collectionsFailed = false;
    m_collectionsLoading = true;
    QPointer<AppDelegate> self(this);
    m_store.loadCollections([self](std::optional<QByteArray> collections, std::optional<QByteArray> stickers) {
        if (self)
            self->collectionsLoaded(std::move(collections), std::move(stickers));
    });
}

void AppDelegate::collectionsLoaded(std::optional<QByteArray> collections, std::optional<QByteArray> stickers)
{
    m_collectionsLoading = false;
    // One missing file fails both. The flag makes retryFailedLoads ask again the next time the
    // panel is shown.
    if (!collections || !stickers) {
        m_collectionsFailed = true;
        return;
    }
    // The same bytes need no second decoding or writing. A kept copy that is absent compares
    // unequal, so a first download always goes on.
    if (m_keptCollections == collections && m_keptStickers == stickers)
        return;
    decodeServerFiles(*collections, *stickers, true);
}

void AppDelegate::decodeServerFiles(QByteArray collections, QByteArray stickers, bool keep)
{
    QPointer<AppDelegate> self(this);
    // If the kept copies get serial 1 and the server's answer 2, and 2 finishes first,
    // m_appliedCollectionDecode is 2 and the late 1 is dropped. In the usual order both are
    // applied, one after the other.
    const quint64 serial = ++m_collectionDecodes;
    ++m_collectionDecodesRunning;
    // The worker uses only its captured copies; self is tested inside Dispatch::main.
    Dispatch::async(Dispatch::QoS::userInitiated, [self, collections, stickers, keep, serial] {
        auto infos = CollectionInfo::decodeList(collections);
        // Stickers are not decoded once the collections have failed, since the result would be
        // refused anyway.
        auto memes = infos ? CollectionIndex::decodeStickers(stickers) : std::nullopt;
        Dispatch::main([self, collections, stickers, keep, serial, infos = std::move(infos),
                        memes = std::move(memes)] {
            if (!self)
                return;
            // Counted down before the returns below, so dropped and failed decodes leave the count
            // right as well.
            --self->m_collectionDecodesRunning;
            // A slow decode of the kept copies must not undo a newer answer.
            if (serial < self->m_appliedCollectionDecode)
                return;
            if (!infos || !memes) {
                // A bad answer never replaces good kept copies.
                SystemLog::line(QStringLiteral("collections: decode failed"));
                return;
            }
            if (keep) {
                const bool kept = AtomicFile::write(appFile(QStringLiteral("collections.json")), collections)
                    && AtomicFile::write(appFile(QStringLiteral("stickers.json")), stickers);
                // The members follow the disk: unless both writes succeed they keep their old
                // value, and the same answer is not taken for a kept one next time. The decoded
                // result is shown either way.
                if (kept) {
                    self->m_keptCollections = collections;
                    self->m_keptStickers = stickers;
                }
            }
            self->m_appliedCollectionDecode = serial;
            self->m_adminCollections = *infos;
            self->m_adminStickers = *memes;
            self->applyCollections();
        });
    });
}

void AppDelegate::applyCollections()
{
    auto [userCollections, userStickers] = m_userCollections->load();
    const qint64 mine = userCollections.size();
    QList<CollectionInfo> collections = m_adminCollections + userCollections;
    QList<Meme> stickers = m_adminStickers + userStickers;
    // Only the latest build counts: if builds 4 and 5 are under way, 4 is dropped whether it ends
    // first or last.
    const quint64 generation = ++m_collectionsGeneration;
    QPointer<AppDelegate> self(this);
    const Clock::time_point start = Clock::now();
    Dispatch::async(Dispatch::QoS::userInitiated, [self, collections = std::move(collections),
                                                   stickers = std::move(stickers), generation, mine, start] {
        auto index = std::make_shared<const CollectionIndex>(collections, stickers);
        Dispatch::main([self, index, generation, mine, start] {
            // A build overtaken by a newer one is dropped.
            if (!self || generation != self->m_collectionsGeneration)
                return;
            self->m_controller->model().setCollections(index);
            Metrics::log(QStringLiteral("collections_loaded"), {{"collections", qint64(index->collections().size())},
                                                                {"mine", mine},
                                                                {"ms", Elapsed::msSince(start)}});
        });
    });
}
