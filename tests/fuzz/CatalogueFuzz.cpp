// A catalogue record, or an index: a JSON array of records, as the server
// sends them. What decodes must encode to what decodes again, unchanged.
#include "FuzzSupport.h"
#include "Search/Meme.h"

#include <nlohmann/json.hpp>

namespace {

void record(const nlohmann::json &element)
{
    const auto meme = Meme::decode(element);
    if (!meme)
        return;
    meme->namesLocalFile();
    meme->isPNG();
    Fuzz::require(Meme::decode(meme->encodeBytes()) == meme, "a decoded record reads back unchanged");
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    Meme::decode(bytes);
    const auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_array())
        for (const auto &element : json)
            record(element);
    else
        record(json);
    return 0;
}
