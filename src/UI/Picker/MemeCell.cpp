/*
 * Paints a result tile in layers, from the background through picture, spinner and star to the
 * selection ring, and decides when pointer travel counts as a drag or a real move.
 */
#include "UI/Picker/MemeCell.h"

#include "UI/Kit/Painters.h"
#include "UI/Kit/Theme.h"

#include <QPainter>

#include <cmath>

namespace MemeCell {

namespace {

constexpr double border = 3;
constexpr int starSide = 24;
constexpr int starInset = 4;
constexpr int spinnerSide = 24;

double distance(QPoint a, QPoint b) { return std::hypot(double(a.x() - b.x()), double(a.y() - b.y())); }

}

void paint(QPainter &p, const QRect &tile, const QWidget *style, const Look &look)
{
    p.drawPixmap(tile.topLeft(),
                 Painters::roundedRectPixmap(tile.size(), cornerRadius, Theme::quaternary(style), p.device()->devicePixelRatioF()));
    if (!look.picture.isNull()) {
        p.setOpacity(look.loading ? 0.4 : 1.0);
        p.drawPixmap(tile.topLeft(), look.picture);
        // Reset so that the spinner and star aren't dimmed along with the picture.
        p.setOpacity(1);
    }

    if (look.loading) {
        QRect spin(0, 0, spinnerSide, spinnerSide);
        spin.moveCenter(tile.center());
        Painters::spinner(p, spin, look.spinnerPhase, Theme::primary(style));
    }
    if (look.favorite) {
        // right() is the last column inside: a 150-wide tile at 0 puts the star at 149 + 1 - 4 -
        // 24 = 122.
        const QRect star(tile.right() + 1 - starInset - starSide, tile.top() + starInset, starSide, starSide);
        p.save();
        p.setFont(Theme::font(18));
        p.setPen(Theme::yellow());
        p.drawText(star, Qt::AlignCenter, QStringLiteral("★"));
        p.restore();
    }
    if (look.selected)
        Painters::roundedRect(p, tile, cornerRadius, Qt::transparent, Theme::accent(style), border);
}

// Exactly 4 away is still a click; 3 across and 3 down, about 4.24, is a drag.
bool isDrag(QPoint pressedAt, QPoint now) { return distance(pressedAt, now) > dragDistance; }

// One pixel straight doesn't count, one pixel diagonally (about 1.41) does.
bool isRealMove(QPoint lastSeen, QPoint now) { return distance(lastSeen, now) > hoverDistance; }

}
