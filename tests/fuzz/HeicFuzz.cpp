// A HEIC file as a drop or an import brings it: sizes, alpha and every frame
// decoded by libheif behind our checks.
#include "FuzzSupport.h"
#include "Heic/Heic.h"
#include "Platform/Images.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    const QList<QSize> sizes = Heic::frameSizes(bytes);
    for (int i = 0; i < sizes.size(); ++i) {
        Heic::hasAlpha(bytes, i);
        const QImage image = Heic::decode(bytes, i);
        if (image.isNull())
            continue;
        Fuzz::require(std::max(image.width(), image.height()) <= Heic::maximumSide,
                      "no decoded side beyond the maximum");
        Fuzz::require(qint64(image.width()) * image.height() * 4 <= qint64(Images::allocationLimitMB) << 20,
                      "a decoded image fits the pixel budget");
    }
    return 0;
}
