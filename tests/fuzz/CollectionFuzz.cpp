// A user collection's "collection.json" as found on disk. What decodes must
// encode to what decodes again, unchanged: a rename writes it back.
#include "Data/CollectionRecord.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto stored = CollectionRecord::decode(Fuzz::bytes(data, size));
    if (stored)
        Fuzz::require(CollectionRecord::decode(stored->encode()) == stored,
                      "a decoded collection reads back unchanged");
    return 0;
}
