// Encoded bytes for the clipboard and drags: PNG (with a kept copy) and TIFF.
#include "Store/MemeStore.h"

#include "Store/CacheFile.h"

#include <QFile>

std::optional<QByteArray> MemeStore::pngData(const Meme &meme) const
{
    const auto cached = cachedFullURL(meme);
    if (meme.isPNG()) {
        if (!cached)
            return std::nullopt;
        QFile file(cached->toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    const auto copy = pngFileURL(meme);
    if (copy) {
        QFile file(copy->toLocalFile());
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            if (!bytes.isEmpty())
                return bytes;
        }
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
