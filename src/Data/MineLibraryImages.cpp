// The image preparation of the user's library: decoding, scaling, PNG
// encoding and labels.
#include "Data/MineLibrary.h"

#include "Heic/Heic.h"
#include "Platform/Images.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace {

// The index of the largest frame; the first wins a tie. -1 when no frame has
// a known area of at least one pixel.
int largestFrame(const QList<QSize> &sizes)
{
    int chosen = -1;
    qint64 best = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        const QSize s = sizes[i];
        if (!s.isValid())
            continue;
        const qint64 area = qint64(s.width()) * s.height();
        if (area > best) {
            best = area;
            chosen = i;
        }
    }
    return chosen;
}

std::optional<MineLibrary::Raster> decodeHeic(const QByteArray &bytes)
{
    const QList<QSize> sizes = Heic::frameSizes(bytes);
    const int chosen = largestFrame(sizes);
    if (chosen < 0)
        return std::nullopt;
    QImage image = Heic::decode(bytes, chosen);
    if (image.isNull())
        return std::nullopt;
    return MineLibrary::Raster{std::move(image), int(sizes.size())};
}

std::optional<MineLibrary::Raster> decodeWithQt(const QByteArray &bytes)
{
    QBuffer probeBuffer;
    probeBuffer.setData(bytes);
    probeBuffer.open(QIODevice::ReadOnly);
    QImageReader probe(&probeBuffer);
    if (!probe.canRead())
        return std::nullopt;
    const int count = qMax(probe.imageCount(), 1);

    // Sizes come from the headers; frames a handler cannot jump to (GIF
    // frames, which share one canvas) have no known size.
    QList<QSize> sizes;
    sizes.append(probe.size());
    for (int i = 1; i < count; ++i)
        sizes.append(probe.jumpToImage(i) ? probe.size() : QSize());
    int chosen = largestFrame(sizes);
    if (chosen < 0 && sizes.size() == 1)
        chosen = 0; // a handler that reports no size before decoding

    if (chosen < 0)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Upright by the orientation tag, whatever the size.
    reader.setAutoTransform(true);
    if (chosen > 0 && !reader.jumpToImage(chosen))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return MineLibrary::Raster{std::move(image), count};
}

}

std::optional<MineLibrary::Raster> MineLibrary::raster(const QByteArray &bytes, int maxSide)
{
    if (bytes.isEmpty() || maxSide < 1)
        return std::nullopt;
    std::optional<Raster> decoded = Heic::recognises(bytes) ? decodeHeic(bytes) : decodeWithQt(bytes);
    if (!decoded)
        return std::nullopt;
    decoded->image = Images::thumbnail(decoded->image, maxSide);
    if (decoded->image.isNull())
        return std::nullopt;
    return decoded;
}

std::optional<QByteArray> MineLibrary::png(const QImage &image)
{
    QByteArray bytes = Images::encode(image, Images::Format::png);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QStringList MineLibrary::labels(const QImage &image, const Labeler &labeler)
{
    QList<Labeler::Observation> kept;
    for (const Labeler::Observation &o : labeler.classify(image))
        if (o.confidence >= 0.2f)
            kept.append(o);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Labeler::Observation &a, const Labeler::Observation &b) { return a.confidence > b.confidence; });
    QStringList labels;
    for (qsizetype i = 0; i < kept.size() && i < 5; ++i)
        labels.append(QString(kept[i].identifier).replace(u'_', u' '));
    return labels;
}
