#pragma once
#include "Platform/Images.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// The image files of the store's caches: shared by the lookups, the
// downloads and the conversions.
namespace CacheFile {

// Sets a file's modification date to now; a missing file is no error.
void touch(const QString &path);

// The image in a file or in bytes; nothing when there is none.
std::optional<QImage> decode(const QString &path);
std::optional<QImage> decode(const QByteArray &bytes);
std::optional<QByteArray> encode(const QString &path, Images::Format format);

// The PNG copy of a cached image: converted, written whole (a failure to write
// is ignored) and given back either way.
std::optional<QByteArray> makePNG(const QString &from, const QString &pngPath);

}
