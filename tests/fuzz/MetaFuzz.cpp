// A library item's "meta.json" as found on disk. What decodes must encode to
// what decodes again, unchanged: an edit writes it back.
#include "Data/MineLibrary.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto item = MineLibrary::Item::decode(Fuzz::bytes(data, size));
    if (item)
        Fuzz::require(MineLibrary::Item::decode(item->encode()) == item, "a decoded item reads back unchanged");
    return 0;
}
