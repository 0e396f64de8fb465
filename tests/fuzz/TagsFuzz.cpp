// The tagging server's answer body. Tags that decode are stored in
// "collection.json" and must read back unchanged.
#include "Data/CollectionRecord.h"
#include "FuzzSupport.h"

#include <QJsonDocument>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    const auto body = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    const auto tags = CollectionTags::decode(body);
    if (!tags)
        return 0;
    const QByteArray stored = QJsonDocument(tags->encode()).toJson(QJsonDocument::Compact);
    Fuzz::require(CollectionTags::decode(nlohmann::json::parse(stored.constBegin(), stored.constEnd(), nullptr,
                                                                      false))
                      == tags,
                  "decoded tags read back unchanged");
    return 0;
}
