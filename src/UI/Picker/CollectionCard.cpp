/*
 * Lays out a collection's tile from the bottom up and paints it: the count line and the name take
 * their font heights, and the cover gets what is left. Both coverArea() and paint() take their
 * positions from areas(), so a cover fitted to the first lands exactly in the second.
 */
#include "UI/Picker/CollectionCard.h"

#include "UI/Kit/Painters.h"
#include "UI/Kit/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace CollectionCard {

namespace {

constexpr double radius = 8;
constexpr double ring = 3;
constexpr int sidePadding = 4;
constexpr int lineSpacing = 2;
constexpr int coverPadding = 8;
constexpr int bottomPadding = 6;

}

QString countLine(const CollectionInfo &info)
{
    return QString::number(info.count)
           + (info.owner == QLatin1String("me") ? QStringLiteral(" images · mine") : QStringLiteral(" stickers"));
}

namespace {

struct Areas
{
    QRect cover, name, count;
};

Areas areas(const QRect &tile)
{
    // These fonts must be the ones paint() sets, or the rows won't fit their text.
    const QFontMetrics nameMetrics(Theme::font(12, QFont::DemiBold));
    const QFontMetrics countMetrics(Theme::font(Theme::TextStyle::caption2));
    const QRect inner = tile.adjusted(sidePadding, 0, -sidePadding, 0);
    Areas a;
    // QRect::bottom() is the last row inside, hence the + 1: in a 150-high tile at 0, a 13-high
    // count line starts at 150 - 6 - 13 = 131.
    a.count = QRect(inner.left(), inner.bottom() + 1 - bottomPadding - countMetrics.height(), inner.width(),
                    countMetrics.height());
    a.name = QRect(inner.left(), a.count.top() - lineSpacing - nameMetrics.height(), inner.width(), nameMetrics.height());
    // Padded on the left, top and right only: a 150-wide tile leaves 142 inside the side padding
    // and 126 for the cover.
    a.cover = QRect(inner.left(), inner.top(), inner.width(), a.name.top() - lineSpacing - inner.top())
                  .adjusted(coverPadding, coverPadding, -coverPadding, 0);
    return a;
}

}

QRect coverArea(QSize tile) { return areas(QRect(QPoint(), tile)).cover; }

void paint(QPainter &p, const QRect &tile, const QWidget *style, const CollectionInfo &info, const QPixmap &cover,
           bool selected)
{
    // Made at the target's pixel ratio so the corners stay sharp on high-density screens.
    p.drawPixmap(tile.topLeft(),
                 Painters::roundedRectPixmap(tile.size(), radius, Theme::quaternary(style), p.device()->devicePixelRatioF()));
    const Areas a = areas(tile);
    if (!cover.isNull())
        p.drawPixmap(a.cover.topLeft(), cover);

    p.save();
    const QFont nameFont = Theme::font(12, QFont::DemiBold);
    const QFont countFont = Theme::font(Theme::TextStyle::caption2);
    p.setFont(nameFont);
    p.setPen(Theme::primary(style));
    p.drawText(a.name, Qt::AlignCenter | Qt::TextSingleLine, Painters::oneLine(info.name, QFontMetrics(nameFont), a.name.width()));
    p.setFont(countFont);
    p.setPen(Theme::secondary(style));
    p.drawText(a.count, Qt::AlignCenter | Qt::TextSingleLine,
               Painters::oneLine(countLine(info), QFontMetrics(countFont), a.count.width()));
    p.restore();

    // Drawn last so the ring lies over the cover and the background.
    if (selected)
        Painters::roundedRect(p, tile, radius, Qt::transparent, Theme::accent(style), ring);
}

}
