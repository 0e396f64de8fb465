/*
 * Puts a RemoteSearch client behind the PickerRemote interface: the adapter owns the client and
 * forwards each call to it unchanged, so the picker depends on the interface alone.
 */
#include "UI/Model/PickerServices.h"

#include "Search/RemoteSearch.h"

namespace {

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

std::shared_ptr<PickerRemote> PickerRemote::current()
{
    std::unique_ptr<RemoteSearch> client = RemoteSearch::current();
    // No client means a null result, so an adapter built below has a client to forward to.
    if (!client)
        return nullptr;
    return std::make_shared<RemoteSearchPort>(std::move(client));
}
