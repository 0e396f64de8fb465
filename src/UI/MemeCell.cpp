/*
 * Paints one picture tile and judges whether pointer travel is far enough to matter. Painting runs
 * from back to front: background, the image clipped to the rounded tile, spinner, star, and the
 * selection outline last, so that it lies over the rest. Nothing is kept between calls; what to
 * show comes in with the look.
 */
#include "UI/MemeCell.h"

#include "UI/Painters.h"
#include "UI/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace MemeCell {

namespace {

constexpr double radius = 8;
constexpr double border = 3;
constexpr int starSide = 24;
constexpr int starInset = 4;
constexpr int spinnerSide = 24;

double distance(QPoint a, QPoint b) { return std::hypot(double(a.x() - b.x()), double(a.y() - b.y())); }

}

void paint(QPainter &p, const QRect &tile, const QWidget *style, const Look &look)
{
    Painters::roundedRect(p, tile, radius, Theme::quaternary(style));
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(tile), radius, radius);
    p.setClipPath(clip);
    if (!look.image.isNull()) {
        // The whole image stays visible: one of 200 by 100 in a tile of 100 by 100 is drawn 100 by
        // 50, with the background showing above and below.
        const QSizeF fitted = QSizeF(look.image.size()).scaled(QSizeF(tile.size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(QRectF(tile).center());
        if (look.loading)
            p.setOpacity(0.4);
        p.drawImage(target, look.image);
        p.setOpacity(1);
    }
    // Drops the clip too, so what follows is not cut at the rounded corners.
    p.restore();

    if (look.loading) {
        QRect spin(0, 0, spinnerSide, spinnerSide);
        spin.moveCenter(tile.center());
        Painters::spinner(p, spin, look.spinnerPhase, Theme::primary(style));
    }
    if (look.favorite) {
        // QRect::right() is left + width - 1, hence the + 1: in a tile 100 wide at x 0 the star
        // starts at 99 + 1 - 4 - 24 = 72.
        const QRect star(tile.right() + 1 - starInset - starSide, tile.top() + starInset, starSide, starSide);
        p.save();
        p.setFont(Theme::font(18));
        p.setPen(Theme::yellow());
        p.drawText(star, Qt::AlignCenter, QStringLiteral("★"));
        p.restore();
    }
    if (look.selected)
        Painters::roundedRect(p, tile, radius, Qt::transparent, Theme::accent(style), border);
}

bool isDrag(QPoint pressedAt, QPoint now) { return distance(pressedAt, now) > dragDistance; }

bool isRealMove(QPoint lastSeen, QPoint now) { return distance(lastSeen, now) > hoverDistance; }

}
