#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QFontMetrics;
class QPainter;

// The shapes the picker's windows draw, antialiased, in one place.
namespace Painters {

// A rounded rectangle filled and, for a positive width, stroked inside its
// edge (so a ring never spills outside the tile).
void roundedRect(QPainter &p, const QRectF &rect, double radius, const QColor &fill,
                 const QColor &stroke = Qt::transparent, double strokeWidth = 0);
// The same filled rounded rectangle as a pixmap, made once per size,
// radius, colour and pixel ratio, so a grid of tiles repaints by copying it.
// GUI thread only.
const QPixmap &roundedRectPixmap(QSize size, double radius, const QColor &fill, qreal pixelRatio);
// A rectangle whose ends are half circles.
void capsule(QPainter &p, const QRectF &rect, const QColor &fill);
// A key name ("↵", "esc") on a small rounded badge; its width follows the text.
QRectF keyBadge(QPainter &p, const QPointF &topLeft, const QString &key, const QFont &font, const QColor &text,
                const QColor &fill);
// The size keyBadge draws for that key.
QSizeF keyBadgeSize(const QString &key, const QFont &font);
// Text cut to one line of that width: line breaks read as spaces, and what
// does not fit ends in an ellipsis.
QString oneLine(const QString &text, const QFontMetrics &metrics, int width);
// A filled circle with a white check mark, the sign of a permission that is
// on, at the height of a line of text.
QPixmap checkmark(int size, const QColor &color, qreal pixelRatio);
// A ring of twelve spokes, the brightest at phase (0-11).
void spinner(QPainter &p, const QRectF &rect, int phase, const QColor &color);

}
