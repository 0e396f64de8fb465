/*
 * Adapts the image store and the search client to the picker's two interfaces, so that callers
 * need to know neither class. Both adapters forward their calls unchanged and hold nothing but the
 * wrapped object. The factories at the end make them and differ in ownership: the store is
 * borrowed, while the client is taken over.
 */
#include "UI/PickerServices.h"

#include "Search/RemoteSearch.h"
#include "Store/MemeStore.h"

namespace {

class MemeStorePort final : public PickerStore
{
public:
    explicit MemeStorePort(MemeStore &store) : store(store) {}
    void prefetch(const QList<Meme> &wanted) override { store.prefetch(wanted); }
    void thumbnail(const Meme &meme, std::function<void(std::optional<QImage>)> done) override
    {
        store.thumbnail(meme, std::move(done));
    }
    void preloadThumbnails(const QList<Meme> &memes) override { store.preloadThumbnails(memes); }
    void ensureFull(const Meme &meme, std::function<void(std::optional<QUrl>)> done) override
    {
        store.ensureFull(meme, std::move(done));
    }

private:
    // Borrowed: the store must outlive this adapter and the calls made through it.
    MemeStore &store;
};

class RemoteSearchPort final : public PickerRemote
{
public:
    explicit RemoteSearchPort(std::unique_ptr<RemoteSearch> client) : client(std::move(client)) {}
    QString identity() const override { return client->identity(); }
    bool viaWorker() const override { return client->viaWorker(); }
    void search(const QString &text, bool hybrid,
                std::function<void(std::optional<QList<Meme>>, double)> done) override
    {
        client->search(text, hybrid, std::move(done));
    }
    void cancel() override { client->cancel(); }

private:
    std::unique_ptr<RemoteSearch> client;
};

}

std::unique_ptr<PickerStore> PickerStore::on(MemeStore &store) { return std::make_unique<MemeStorePort>(store); }

std::shared_ptr<PickerRemote> PickerRemote::current()
{
    std::unique_ptr<RemoteSearch> client = RemoteSearch::current();
    // No client means no adapter, so callers must test the result for null.
    if (!client)
        return nullptr;
    return std::make_shared<RemoteSearchPort>(std::move(client));
}
