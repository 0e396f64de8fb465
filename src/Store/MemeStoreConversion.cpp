// Encoded bytes for the clipboard and drags: PNG (with a kept copy) and TIFF.
#include "Store/MemeStore.h"

#include "Platform/LocalFile.h"
#include "Store/CacheFile.h"

namespace {

// A PNG stream is hardly larger than its pixels, and Qt decodes no image of
// more pixel bytes than Images allows: twice that is no image anyone pastes.
constexpr qint64 kPasteMaxBytes = qint64(Images::allocationLimitMB) * 2 * 1024 * 1024;

}

std::optional<QByteArray> MemeStore::pngData(const Meme &meme) const
{
    const auto cached = cachedFullURL(meme);
    if (meme.isPNG()) {
        if (!cached)
            return std::nullopt;
        return LocalFile::read(cached->toLocalFile(), kPasteMaxBytes);
    }
    const auto copy = pngFileURL(meme);
    if (copy) {
        auto bytes = LocalFile::read(copy->toLocalFile(), kPasteMaxBytes);
        if (bytes && !bytes->isEmpty())
            return bytes;
    }
    if (!cached || !copy)
        return std::nullopt;
    return CacheFile::makePNG(cached->toLocalFile(), copy->toLocalFile());
}

std::optional<QByteArray> MemeStore::tiffData(const Meme &meme) const
{
    if (auto cached = cachedFullURL(meme))
        return CacheFile::encode(cached->toLocalFile(), Images::Format::tiff);
    return std::nullopt;
}

std::optional<QByteArray> MemeStore::pngData(const QString &file)
{
    return CacheFile::encode(file, Images::Format::png);
}

std::optional<QByteArray> MemeStore::tiffData(const QString &file)
{
    return CacheFile::encode(file, Images::Format::tiff);
}
