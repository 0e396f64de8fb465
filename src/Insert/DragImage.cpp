/*
 * Paints the thumbnail, scaled to fit, into a transparent pixmap of the cell's size.
 */
#include "Insert/DragImage.h"

#include <QPainter>

DragImage DragImage::of(const QPixmap &thumb, const QRect &cell, const QPoint &pressedAt)
{
    DragImage image;
    // Set before the early return, so it holds even without a pixmap.
    image.hotSpot = pressedAt - cell.topLeft();
    if (thumb.isNull() || cell.isEmpty())
        return image;
    const qreal ratio = thumb.devicePixelRatio();
    // In device pixels: a 100 by 80 cell at ratio 2 needs 200 by 160.
    image.pixmap = QPixmap(cell.size() * ratio);
    image.pixmap.setDevicePixelRatio(ratio);
    image.pixmap.fill(Qt::transparent);
    const QSizeF fitted = thumb.deviceIndependentSize().scaled(cell.size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((cell.width() - fitted.width()) / 2, (cell.height() - fitted.height()) / 2), fitted);
    QPainter painter(&image.pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, thumb, thumb.rect());
    return image;
}
