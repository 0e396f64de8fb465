// The catalogue files: the index and the collections, downloaded and decoded.
#include "Store/MemeStore.h"

#include "Platform/Dispatch.h"
#include "Platform/SystemLog.h"

#include <QCryptographicHash>

#include <nlohmann/json.hpp>

#include <atomic>

namespace {

// The catalogue files hold every record: a generous fixed bound.
constexpr qint64 kCatalogueMaxBytes = 128 * 1024 * 1024;

std::shared_ptr<const MemeCatalogue> decodeIndex(const QByteArray &bytes)
{
    using nlohmann::json;
    MemeCatalogue::Builder memes;
    bool failed = false;
    // Each element is decoded as soon as it is parsed and then dropped: the
    // document never holds more than one record beside the body.
    const json::parser_callback_t element = [&](int depth, json::parse_event_t event, json &parsed) {
        const bool ended = event == json::parse_event_t::object_end || event == json::parse_event_t::array_end
            || event == json::parse_event_t::value;
        if (depth != 1 || !ended)
            return true;
        if (!failed) {
            auto meme = Meme::decodeServer(parsed);
            if (meme)
                memes.add(*meme);
            else
                failed = true;
        }
        return false;
    };
    const json rest = json::parse(bytes.constData(), bytes.constData() + bytes.size(), element, false);
    if (failed || !rest.is_array() || !rest.empty())
        return nullptr;
    return memes.finish();
}

}

void MemeStore::loadIndex(bool stress, IndexCompletion completion, std::optional<QString> kept)
{
    const QString file = stress ? QStringLiteral("index_stress.json") : QStringLiteral("index.json");
    m_session.start(request(file, kCatalogueMaxBytes), [completion = std::move(completion), kept](const Http::Response &response) {
        // Decoding and hashing a large catalogue would hold up the network thread.
        Dispatch::async(Dispatch::QoS::userInitiated, [response, completion, kept] {
            std::shared_ptr<const MemeCatalogue> memes;
            std::optional<QString> signature;
            if (response.completed()) {
                signature = QString::fromLatin1(
                    QCryptographicHash::hash(response.body, QCryptographicHash::Sha256).toHex());
                // An error page that happens to decode must not replace the kept catalogue.
                if (response.status != 200)
                    SystemLog::line(QStringLiteral("index load failed: HTTP %1").arg(response.status));
                // The catalogue as stored is not decoded again: the copy would only be dropped.
                else if (signature != kept && !(memes = decodeIndex(response.body)))
                    SystemLog::line(QStringLiteral("index load failed: decode error"));
            } else {
                SystemLog::line(QStringLiteral("index load failed: ") + response.error);
            }
            Dispatch::main([completion, memes = std::move(memes), signature = std::move(signature)] {
                completion(memes, signature);
            });
        });
    });
}

void MemeStore::loadCollections(CollectionsCompletion completion)
{
    struct Pending
    {
        std::optional<QByteArray> files[2];
        std::atomic<int> left{2};
        CollectionsCompletion completion;
    };
    auto pending = std::make_shared<Pending>();
    pending->completion = std::move(completion);
    const QString names[2] = {QStringLiteral("collections.json"), QStringLiteral("stickers.json")};
    for (int i = 0; i < 2; ++i) {
        m_session.start(request(names[i], kCatalogueMaxBytes), [pending, i](const Http::Response &response) {
            if (response.completed() && response.status == 200)
                pending->files[i] = response.body;
            if (pending->left.fetch_sub(1, std::memory_order_acq_rel) == 1)
                Dispatch::main([pending] { pending->completion(pending->files[0], pending->files[1]); });
        });
    }
}
