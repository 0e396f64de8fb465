#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Decoding, thumbnails and encoding over Qt's image readers and writers.
// Every function is thread-safe and reports failure with a null image, an
// invalid size or empty bytes. The format is always taken from the content,
// never from a file name.
namespace Images {

// Qt's reader refuses, before allocating, any image whose decoded pixels
// would need more than this: 256 MB is an 8192 x 8192 RGBA image.
constexpr int allocationLimitMB = 256;

// EXIF orientation: left as stored (what the catalogue and conversions use),
// or applied (pictures from a camera, shown upright).
enum class Orientation { asStored, applied };

// The first image of the data or file.
QImage decode(const QByteArray &bytes, Orientation orientation = Orientation::asStored);
QImage decodeFile(const QString &path, Orientation orientation = Orientation::asStored);

// Pixel size from the header alone (as stored), or an invalid size.
QSize sizeOf(const QByteArray &bytes);
QSize sizeOfFile(const QString &path);

// Scaled smoothly so that the longer side is at most maxSide; never enlarged.
QSize fittedSize(QSize size, int maxSide);
QImage thumbnail(const QImage &image, int maxSide);
// Decodes a file straight at thumbnail size: a JPEG is decoded at a fraction
// of its size, so a huge photo costs little.
QImage thumbnailOfFile(const QString &path, int maxSide, Orientation orientation = Orientation::applied);

enum class Format { png, tiff, jpeg };

// The image's bytes in that format, or empty. JPEG has no alpha: the image is
// flattened onto white first. quality (0-100) matters only for JPEG; -1 is
// the writer's default.
QByteArray encode(const QImage &image, Format format, int quality = -1);

}
