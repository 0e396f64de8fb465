#include "Data/ImageResizer.h"

#include "Heic/Heic.h"
#include "Platform/Images.h"
#include "Platform/LocalFile.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace {

constexpr int kMinSide = 32;
constexpr int kMaxSideAlpha = 512;
constexpr int kMaxSideOpaque = 640;
constexpr int kThumbSide = 256;
constexpr int kJpegQuality = 85;

// Whether the file's pixels carry alpha, when the reader can tell before
// decoding. A palette (a PNG with a transparent entry, a GIF) or an unknown
// format tells only once decoded; such files are decoded whole anyway.
std::optional<bool> alphaOfFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Invalid:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return std::nullopt;
    default:
        return QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
    }
}

// Decoded upright, its longer side brought down to max (never up).
std::optional<QImage> downscaled(const QByteArray &data, int max)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize raw = reader.size();
    if (!raw.isValid() || max < 1)
        return std::nullopt;
    // The scaled size is in the file's own orientation; the turn comes after.
    if (std::max(raw.width(), raw.height()) > max)
        reader.setScaledSize(Images::fittedSize(raw, max));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

}

std::optional<QByteArray> ImageResizer::encode(const QImage &image, bool png)
{
    // JPEG is flattened onto white: transparent areas arrive white, not black.
    QByteArray bytes = Images::encode(image, png ? Images::Format::png : Images::Format::jpeg, kJpegQuality);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<ImageResizer::Resized> ImageResizer::resize(const QByteArray &data)
{
    bool alpha = false;
    std::optional<QImage> resized;
    if (Heic::recognises(data)) {
        // Qt reads no HEIC; libheif decodes it whole, upright.
        if (Heic::frameSizes(data).size() != 1)
            return std::nullopt;
        const QImage image = Heic::decode(data, 0);
        if (image.isNull() || std::min(image.width(), image.height()) < kMinSide)
            return std::nullopt;
        // Decoded pixels always carry alpha here; the file's flag decides.
        alpha = Heic::hasAlpha(data, 0);
        resized = Images::thumbnail(image, alpha ? kMaxSideAlpha : kMaxSideOpaque);
    } else {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (!reader.canRead() || reader.imageCount() > 1)
            return std::nullopt;
        const QSize size = reader.size();
        if (!size.isValid() || std::min(size.width(), size.height()) < kMinSide)
            return std::nullopt;
        const int longer = std::max(size.width(), size.height());
        if (const auto known = alphaOfFormat(reader.imageFormat())) {
            alpha = *known;
            resized = downscaled(data, std::min(alpha ? kMaxSideAlpha : kMaxSideOpaque, longer));
        } else if (const auto whole = downscaled(data, longer)) {
            alpha = whole->hasAlphaChannel();
            resized = Images::thumbnail(*whole, alpha ? kMaxSideAlpha : kMaxSideOpaque);
        }
    }
    if (!resized || resized->isNull())
        return std::nullopt;
    const auto full = encode(*resized, alpha);
    if (!full)
        return std::nullopt;
    const auto small = downscaled(*full, std::min(kThumbSide, std::max(resized->width(), resized->height())));
    if (!small)
        return std::nullopt;
    const auto thumb = encode(*small, alpha);
    if (!thumb)
        return std::nullopt;
    return Resized{*full, *thumb, alpha ? QStringLiteral("png") : QStringLiteral("jpg"), resized->width(),
                   resized->height()};
}

std::optional<ImageResizer::Resized> ImageResizer::resize(const QString &file)
{
    const auto bytes = LocalFile::read(file);
    if (!bytes)
        return std::nullopt;
    return resize(*bytes);
}
