#include "Insert/CaptionRenderer.h"

#include "Insert/EmojiText.h"
#include "Platform/EmojiFont.h"
#include "Platform/Images.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace {

// Font sizes are pixels: the canvas claims 72 dots per inch, so one point of
// a font is one pixel of the image.
constexpr int dotsPerMeter72 = 2835;

const QImage &measuringDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(dotsPerMeter72);
        image.setDotsPerMeterY(dotsPerMeter72);
        return image;
    }();
    return device;
}

struct Laid
{
    QSizeF size;
    QPainterPath path;          // glyph outlines, origin at the top left of the text box
    QList<QGlyphRun> pictures;  // the colour emoji, which have no outlines, same origin
};

// Centred, wrapping at word boundaries (inside a word only when it alone is
// wider than the box), unlimited height.
Laid layOut(const QString &text, const QFont &font, qreal width, const QPaintDevice *device,
            bool wantPath)
{
    QTextLayout layout(text, font, const_cast<QPaintDevice *>(device));
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(EmojiText::formats(text, font));
    layout.setCacheEnabled(true);
    qreal y = 0, used = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        used = std::max(used, line.naturalTextWidth());
    }
    layout.endLayout();

    Laid laid{QSizeF(used, y), {}, {}};
    if (wantPath) {
        const QString emojiFamily = EmojiFont::family();
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            if (!emojiFamily.isEmpty() && raw.familyName() == emojiFamily) {
                laid.pictures.append(run);
                continue;
            }
            const auto glyphs = run.glyphIndexes();
            const auto positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                laid.path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i]));
        }
    }
    return laid;
}

bool fits(const QSizeF &text, const QSizeF &band)
{
    return text.height() <= band.height() && text.width() <= band.width() + 1;
}

// One caption into its band: top captions hug the band's top edge, bottom
// captions its bottom edge. The text is set in a box 2 pixels taller than
// itself and drawn from the box's top, which lifts both by 2 pixels. Nothing
// is clipped.
void drawText(QPainter &painter, const QString &raw, const QRectF &band, bool top)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return;
    const double size = CaptionRenderer::fittedSize(text, band.size());
    const QFont font = CaptionRenderer::font(size);
    const Laid laid = layOut(text, font, band.width(), painter.device(), true);
    constexpr qreal slack = 2;
    const qreal y = (top ? band.top() : band.bottom() - laid.size.height()) - slack;
    const QPainterPath path = laid.path.translated(band.left(), y);

    painter.setPen(Qt::NoPen);
    painter.fillPath(path, Qt::white);
    // The outline is 6 % of the font size, centred on the glyph edges.
    QPen outline(Qt::black, 0.06 * size);
    outline.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(path, outline);
    for (const QGlyphRun &run : laid.pictures)
        painter.drawGlyphRun(QPointF(band.left(), y), run);
}

}

namespace CaptionRenderer {

QFont font(double size)
{
    static const bool hasImpact = QFontDatabase::families().contains(QStringLiteral("Impact"));
    QFont font = hasImpact ? QFont(QStringLiteral("Impact"))
                           : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!hasImpact)
        font.setWeight(QFont::Black);
    font.setPointSizeF(size);
    return font;
}

double fittedSize(const QString &text, const QSizeF &band)
{
    double size = 0.62 * band.height();
    if (size <= 12)
        return size;
    for (;;) {
        const Laid laid = layOut(text, font(size), band.width(), &measuringDevice(), false);
        if (fits(laid.size, band))
            return size;
        size -= 2;
        if (size <= 12)
            return size;
    }
}

std::optional<QImage> render(const QImage &image, const QString &top, const QString &bottom,
                             std::optional<int> maxSide)
{
    if (image.isNull())
        return std::nullopt;
    qint64 w = image.width(), h = image.height();
    const qint64 longest = std::max(w, h);
    if (maxSide && *maxSide < longest) {
        const double s = double(*maxSide) / double(longest);
        w = std::max<qint64>(1, qint64(s * double(w)));
        h = std::max<qint64>(1, qint64(s * double(h)));
    }

    QImage canvas(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::transparent);
    canvas.setDotsPerMeterX(dotsPerMeter72);
    canvas.setDotsPerMeterY(dotsPerMeter72);
    {
        QPainter painter(&canvas);
        if (!painter.isActive())
            return std::nullopt;
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing
                               | QPainter::TextAntialiasing);
        painter.drawImage(QRectF(0, 0, w, h), image);

        const double band = 0.3 * h;
        drawText(painter, top.toUpper(), QRectF(0.03 * w, 0.02 * h, 0.94 * w, band), true);
        drawText(painter, bottom.toUpper(), QRectF(0.03 * w, h - 0.02 * h - band, 0.94 * w, band),
                 false);
    }
    // Back to the usual resolution so nothing downstream sees the 72 dpi trick.
    canvas.setDotsPerMeterX(image.dotsPerMeterX());
    canvas.setDotsPerMeterY(image.dotsPerMeterY());
    return canvas;
}

std::optional<QByteArray> jpegData(const QImage &image, double quality)
{
    QByteArray bytes =
        Images::encode(image, Images::Format::jpeg, int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

}
