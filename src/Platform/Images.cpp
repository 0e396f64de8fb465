/*
 * Decodes, measures, shrinks and encodes images through Qt's readers and writers. The reading
 * functions build a reader over a memory buffer or a path, and prepare configures it before any
 * size or pixel is taken from it. Thumbnails get their size from fittedSize, whether they are read
 * from a file or scaled from an image in memory.
 */
#include "Platform/Images.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <mutex>

namespace Images {

namespace {

// Qt keeps this limit for the whole process, so the once flag lets threads that decode at the same
// time set it a single time.
void setLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(allocationLimitMB); });
}

void prepare(QImageReader &reader, Orientation orientation)
{
    setLimit();
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(orientation == Orientation::applied);
}

QImage read(QImageReader &reader, Orientation orientation, int maxSide = 0)
{
    prepare(reader, orientation);
    if (maxSide > 0) {
        // The reader scales before it applies the orientation, so the stored size is the right
        // basis. The bounding box is square, so a quarter turn afterwards still fits it.
        const QSize stored = reader.size();
        if (!stored.isValid())
            return {};
        const QSize target = fittedSize(stored, maxSide);
        if (target != stored)
            reader.setScaledSize(target);
    }
    return reader.read();
}

} // namespace

QImage decode(const QByteArray &bytes, Orientation orientation)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return read(reader, orientation);
}

QImage decodeFile(const QString &path, Orientation orientation)
{
    QImageReader reader(path);
    return read(reader, orientation);
}

QSize sizeOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    prepare(reader, Orientation::asStored);
    return reader.size();
}

QSize sizeOfFile(const QString &path)
{
    QImageReader reader(path);
    prepare(reader, Orientation::asStored);
    return reader.size();
}

QSize fittedSize(QSize size, int maxSide)
{
    if (!size.isValid() || size.isEmpty() || maxSide < 1)
        return {};
    if (std::max(size.width(), size.height()) <= maxSide)
        return size;
    // 4000 x 3000 with maxSide 256 gives 256 x 192. 5000 x 2 with maxSide 100 would round down to
    // 100 x 0, so the short side is raised to 1.
    return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage thumbnail(const QImage &image, int maxSide)
{
    const QSize target = fittedSize(image.size(), maxSide);
    if (!target.isValid())
        return {};
    if (target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage thumbnailOfFile(const QString &path, int maxSide, Orientation orientation)
{
    if (maxSide < 1)
        return {};
    QImageReader reader(path);
    return read(reader, orientation, maxSide);
}

QByteArray encode(const QImage &image, Format format, int quality)
{
    if (image.isNull())
        return {};
    QImage source = image;
    const char *name = "png";
    if (format == Format::tiff) {
        name = "tiff";
    } else if (format == Format::jpeg) {
        name = "jpeg";
        if (image.hasAlphaChannel()) {
            source = QImage(image.size(), QImage::Format_RGB32);
            // drawImage works in device-independent units: without the same ratio here, an image
            // with ratio 2 would cover only a quarter of the canvas.
            source.setDevicePixelRatio(image.devicePixelRatio());
            source.fill(Qt::white);
            QPainter painter(&source);
            painter.drawImage(0, 0, image);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, name);
    if (format == Format::jpeg && quality >= 0)
        writer.setQuality(std::min(quality, 100));
    if (!writer.write(source))
        return {};
    return bytes;
}

}
