// Downloaded image bytes, told whole or cut short by their own structure.
#include "FuzzSupport.h"
#include "Store/ImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Not copied: a read past the end lands outside libFuzzer's buffer, which
    // the address sanitizer sees (a copy's terminating zero would hide it).
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!ImageCheck::isWhole(bytes))
        return 0;
    // Where a file ends is read from what came before: anything after it
    // cannot make a whole file look cut.
    Fuzz::require(ImageCheck::isWhole(bytes + QByteArray("\xFF\x00\xFF\xD9\x3B\x00IEND", 10)),
                  "a whole file stays whole with bytes after its end");
    return 0;
}
