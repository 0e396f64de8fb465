// The sticker catalogue: "collections.json" and "stickers.json" (the input
// split at its first NUL byte), then searches of what decoded.
#include "FuzzSupport.h"
#include "Search/CollectionIndex.h"
#include "Search/CollectionInfo.h"

// Splits the input into two JSON texts, builds an index from them and walks it. Without a NUL byte
// the whole input is the collection list and the stickers are an empty array; later NUL bytes stay
// in the sticker text. The searches, one with the input's own first 16 bytes, only have to return,
// while each sticker listed for a collection must also be found by its id.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    const qsizetype split = bytes.indexOf('\0');
    const QByteArray collections = split < 0 ? bytes : bytes.left(split);
    const QByteArray stickers = split < 0 ? QByteArray("[]") : bytes.mid(split + 1);
    CollectionInfo::decodeList(collections);
    const auto index = CollectionIndex::fromJSON(collections, stickers);
    if (!index)
        return 0;
    for (const QString &query : {QString(), QStringLiteral("ca"), QString::fromUtf8(collections.left(16))}) {
        for (const auto &info : index->search(query))
            index->search(info, query);
    }
    for (const auto &info : index->collections())
        for (const auto &sticker : index->stickers(info))
            Fuzz::require(index->sticker(sticker.id).has_value(), "a listed sticker is found by its id");
    return 0;
}
