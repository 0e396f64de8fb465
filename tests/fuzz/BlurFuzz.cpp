// A record's `blur` text and size: the first 16 bytes give width and height,
// the rest is the text.
#include "FuzzSupport.h"
#include "Search/BlurPlaceholder.h"
#include "Search/Meme.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static qint64 count = 0;
    if (size < 16)
        return 0;
    Meme meme;
    // A new id every time: the placeholder is cached per id.
    meme.id = QString::number(++count);
    std::memcpy(&meme.width, data, 8);
    std::memcpy(&meme.height, data + 8, 8);
    meme.blur = QString::fromUtf8(Fuzz::bytes(data + 16, size - 16));
    const QImage image = BlurPlaceholder::image(meme);
    if (!image.isNull())
        Fuzz::require(std::max(image.width(), image.height()) == 32 && std::min(image.width(), image.height()) >= 8,
                      "a placeholder is 32 pixels on its long side and at least 8 on the other");
    return 0;
}
