/*
 * Draws the shared shapes: rounded rectangles, capsules, key badges, spinners and check marks, and
 * flattens text to one line. The filled shapes with straight sides all go through roundedRect.
 * Functions that change a caller's painter save and restore its state, so they can be called in
 * any order. Measures are in logical pixels, and the pixmap makers scale them by the pixel ratio.
 */
#include "UI/Kit/Painters.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <vector>

namespace Painters {

void roundedRect(QPainter &p, const QRectF &rect, double radius, const QColor &fill, const QColor &stroke,
                 double strokeWidth)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(rect, radius, radius);
    }
    if (strokeWidth > 0 && stroke.alpha() > 0) {
        // A pen is centred on its path, so the path moves in by half the width. Radius 8 with a
        // stroke of 3 gives an inset of 1.5 and a corner of 6.5, whose outer edge meets the
        // original shape.
        const double half = strokeWidth / 2;
        p.setPen(QPen(stroke, strokeWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                          std::max(0.0, radius - half));
    }
    p.restore();
}

// The reference points into the list and holds only until a call that makes a new pixmap, which
// may shift or reallocate the entries. Copy the pixmap to keep it longer.
const QPixmap &roundedRectPixmap(QSize size, double radius, const QColor &fill, qreal pixelRatio)
{
    struct Made
    {
        QSize size;
        double radius;
        QRgb fill;
        qreal pixelRatio;
        QPixmap pixmap;
    };
    static std::vector<Made> made;
    for (const Made &m : made)
        if (m.size == size && m.radius == radius && m.fill == fill.rgba() && m.pixelRatio == pixelRatio)
            return m.pixmap;
    // Keeps at most eight, dropping the one made first, however recently it was used.
    if (made.size() >= 8)
        made.erase(made.begin());
    // The pixmap has device pixels, while drawing stays in logical ones: 40 x 30 at a ratio of 1.5
    // is 60 x 45.
    QPixmap pixmap((QSizeF(size) * pixelRatio).toSize());
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    roundedRect(p, QRectF(QPointF(), QSizeF(size)), radius, fill);
    // The painter must be done with the pixmap before it is copied into the list.
    p.end();
    made.push_back({size, radius, fill.rgba(), pixelRatio, pixmap});
    return made.back().pixmap;
}

void capsule(QPainter &p, const QRectF &rect, const QColor &fill)
{
    const double r = std::min(rect.width(), rect.height()) / 2;
    roundedRect(p, rect, r, fill);
}

QSizeF keyBadgeSize(const QString &key, const QFont &font)
{
    const QFontMetricsF fm(font);
    // Never narrower than high, so a single letter gets a square. With a font height of 14, a key
    // 5 wide gives 18 x 18 and one 20 wide gives 30 x 18.
    return {std::max(fm.horizontalAdvance(key) + 10, fm.height() + 4), fm.height() + 4};
}

QRectF keyBadge(QPainter &p, const QPointF &topLeft, const QString &key, const QFont &font, const QColor &text,
                const QColor &fill)
{
    const QRectF rect(topLeft, keyBadgeSize(key, font));
    roundedRect(p, rect, 4, fill);
    p.save();
    p.setFont(font);
    p.setPen(text);
    p.drawText(rect, Qt::AlignCenter, key);
    p.restore();
    return rect;
}

QString oneLine(const QString &text, const QFontMetrics &metrics, int width)
{
    QString flat = text;
    // Each break is replaced one for one, so a carriage return with a line feed leaves two spaces.
    for (QChar &c : flat)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return metrics.elidedText(flat, Qt::ElideRight, width);
}

void spinner(QPainter &p, const QRectF &rect, int phase, const QColor &color)
{
    constexpr int spokes = 12;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.center());
    const double outer = std::min(rect.width(), rect.height()) / 2;
    const double inner = outer * 0.5;
    for (int i = 0; i < spokes; ++i) {
        QColor c = color;
        // The remainder of a negative number is negative in C++, hence the second step. For phase
        // 2 and spoke 5, -3 becomes 9, and the alpha is 1 - 0.75 x 9 / 11, about 0.39. Alphas run
        // from 1 down to 0.25 and replace the colour's own.
        const int age = ((phase - i) % spokes + spokes) % spokes;
        c.setAlphaF(float(1.0 - 0.75 * age / double(spokes - 1)));
        p.setPen(QPen(c, std::max(1.5, outer / 6), Qt::SolidLine, Qt::RoundCap));
        // Angles start at the top and run clockwise, as y grows downwards: spoke 0 points up and
        // spoke 3 right.
        const double a = 2 * std::numbers::pi * i / spokes;
        p.drawLine(QPointF(std::sin(a) * inner, -std::cos(a) * inner), QPointF(std::sin(a) * outer, -std::cos(a) * outer));
    }
    p.restore();
}

QPixmap checkmark(int size, const QColor &color, qreal pixelRatio)
{
    QPixmap pixmap(QSize(size, size) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, size, size));
    QPen pen(Qt::white, size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Fractions of the size, so the mark scales with the circle. At 50 the stroke runs from (14,
    // 26) down to (22, 34) and up to (36.5, 17.5).
    const QPointF points[] = {{size * 0.28, size * 0.52}, {size * 0.44, size * 0.68}, {size * 0.73, size * 0.35}};
    p.drawPolyline(points, 3);
    return pixmap;
}

}
