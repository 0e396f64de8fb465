/*
 * Passes the calls of two interfaces, the picker's and the inserting side's, to one shared
 * MemeStore and keeps no state besides the reference to it. Callbacks are moved through untouched,
 * so their thread and timing are the store's. Only the file conversions and the user's own items
 * are decided here.
 */
#include "Insert/MemeStoreAdapter.h"

#include "Data/MineLibrary.h"
#include "Store/MemeStore.h"

std::unique_ptr<PickerStore> PickerStore::on(MemeStore &store)
{
    // The adapter refers to the store without owning it, so the store must outlive the returned
    // object.
    return std::make_unique<MemeStoreAdapter>(store);
}

MemeStoreAdapter::MemeStoreAdapter(MemeStore &store)
    : m_store(store)
{
}

void MemeStoreAdapter::prefetch(const QList<Meme> &wanted)
{
    m_store.prefetch(wanted);
}

void MemeStoreAdapter::thumbnail(const Meme &meme, std::function<void(std::optional<QImage>)> done)
{
    m_store.thumbnail(meme, std::move(done));
}

void MemeStoreAdapter::preloadThumbnails(const QList<Meme> &memes)
{
    m_store.preloadThumbnails(memes);
}

std::optional<QUrl> MemeStoreAdapter::cachedFullURL(const Meme &meme)
{
    return m_store.cachedFullURL(meme);
}

void MemeStoreAdapter::touch(const Meme &meme)
{
    m_store.touch(meme);
}

void MemeStoreAdapter::ensureFull(const Meme &meme, std::function<void(std::optional<QUrl>)> completion)
{
    m_store.ensureFull(meme, std::move(completion));
}

std::optional<QByteArray> MemeStoreAdapter::pngData(const Meme &meme)
{
    return m_store.pngData(meme);
}

std::optional<QByteArray> MemeStoreAdapter::tiffData(const Meme &meme)
{
    return m_store.tiffData(meme);
}

std::optional<QByteArray> MemeStoreAdapter::pngData(const QUrl &file)
{
    // The converters take a path, so a URL that is not a local file yields nothing.
    return file.isLocalFile() ? MemeStore::pngData(file.toLocalFile()) : std::nullopt;
}

std::optional<QByteArray> MemeStoreAdapter::tiffData(const QUrl &file)
{
    return file.isLocalFile() ? MemeStore::tiffData(file.toLocalFile()) : std::nullopt;
}

std::optional<PasteboardItem> MemeStoreAdapter::mineItem(const Meme &meme, bool withFileURL)
{
    // Nothing for any other id; Paster then builds the item from the image file instead.
    if (!MineLibrary::isItemID(meme.id))
        return std::nullopt;
    return MineLibrary().pasteboardItem(meme, withFileURL);
}
