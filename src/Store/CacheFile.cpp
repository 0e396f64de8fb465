/*
 * Turns cached image files or raw bytes into decoded images, re-encoded bytes and PNG copies. Each
 * conversion runs decode, then encode, and a failure at either step comes back as nullopt, so no
 * null image is passed on.
 */
#include "Store/CacheFile.h"

#include "Platform/AtomicFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace CacheFile {

// Null times set both the access and the modification time to the current time.
void touch(const QString &path)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
}

namespace {

std::optional<QImage> present(QImage image)
{
    if (image.isNull())
        return std::nullopt;
    return image;
}

}

std::optional<QImage> decode(const QString &path)
{
    return present(Images::decodeFile(path));
}

std::optional<QImage> decode(const QByteArray &bytes)
{
    return present(Images::decode(bytes));
}

std::optional<QByteArray> encode(const QString &path, Images::Format format)
{
    const auto image = decode(path);
    if (!image)
        return std::nullopt;
    QByteArray bytes = Images::encode(*image, format);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> makePNG(const QString &from, const QString &pngPath)
{
    auto bytes = encode(from, Images::Format::png);
    if (bytes)
        AtomicFile::write(pngPath, *bytes);
    return bytes;
}

}
