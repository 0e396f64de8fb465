/*
 * Turns a meme's short base64 string, a 4 by 4 grid of pixels, into a small smooth image with the
 * proportions of the real one. Results are cached by meme id. Input that fails a check gives a
 * null image, which is not cached, so it is tried again on the next call.
 */
#include "Search/BlurPlaceholder.h"

#include "Platform/LruCache.h"
#include "Search/Meme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A placeholder is 4 KB at most; the grid shows a few hundred at a time.
LruCache<QString, QImage> &cache()
{
    static LruCache<QString, QImage> shared(4000);
    return shared;
}

// Standard alphabet with padding and nothing else: no white space, no
// missing padding.
bool strictBase64(const QByteArray &text)
{
    if (text.size() % 4 != 0)
        return false;
    // At most two padding signs are cut off; a third stays in the range and fails the alphabet
    // check below.
    qsizetype end = text.size();
    for (int pad = 0; pad < 2 && end > 0 && text[end - 1] == '='; ++pad)
        --end;
    for (qsizetype i = 0; i < end; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok)
            return false;
    }
    return true;
}

QSize outputSize(qint64 width, qint64 height)
{
    // The longer side is 32 and the shorter at least 8: 800 by 400 gives 32 by 16, while 1000 by
    // 100 would give 3 and is raised to 8. A height below 1 counts as square.
    const double aspect = height < 1 ? 1.0 : double(width) / double(height);
    const auto side = [](double v) { return int(std::max(8.0, std::trunc(v))); };
    if (aspect >= 1)
        return {32, side(32 / aspect)};
    return {side(32 * aspect), 32};
}

QImage render(const QString &blur, qint64 width, qint64 height)
{
    const QByteArray text = blur.toLatin1();
    // Characters outside Latin-1 become question marks, which the alphabet check refuses.
    if (text.size() != blur.size() || !strictBase64(text))
        return {};
    const auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return {};
    const QByteArray &decoded = *result;
    // Sixteen pixels of three bytes (48) or four (64); other lengths are refused, so the copy
    // below stays within the data.
    if (decoded.size() != 48 && decoded.size() != 64)
        return {};
    const qsizetype stride = decoded.size() / 16;
    QImage pixels(4, 4, QImage::Format_RGBA8888);
    if (pixels.isNull())
        return {};
    pixels.fill(Qt::white); // three-byte pixels stay opaque
    // With three bytes per pixel, pixel 6 is read from offset 18 and written to row 1, byte 8; its
    // fourth byte keeps the 255 from the fill.
    for (int i = 0; i < 16; ++i)
        std::memcpy(pixels.scanLine(i / 4) + (i % 4) * 4, decoded.constData() + i * stride, size_t(stride));

    QImage out(outputSize(width, height), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(out.rect(), pixels);
    painter.end();
    return out;
}

}

QImage BlurPlaceholder::image(const Meme &meme)
{
    if (!meme.blur)
        return {};
    if (auto hit = cache().get(meme.id))
        return *hit;
    QImage made = render(*meme.blur, meme.width, meme.height);
    if (!made.isNull())
        cache().insert(meme.id, made);
    return made;
}
