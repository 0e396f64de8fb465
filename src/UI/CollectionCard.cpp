/*
 * Draws one collection tile: a rounded background, the cover, the name over a count line, and a
 * ring when selected. The layout is worked out from the bottom up, with the two text lines taking
 * their font heights and the cover getting the space left above them. Nothing is kept between
 * calls, so each paint depends on its arguments and the theme alone.
 */
#include "UI/CollectionCard.h"

#include "UI/Painters.h"
#include "UI/Theme.h"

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

// Only the exact owner "me" gets the first wording: a count of 12 reads "12 images · mine" for it
// and "12 stickers" for any other owner.
QString countLine(const CollectionInfo &info)
{
    return QString::number(info.count)
           + (info.owner == QLatin1String("me") ? QStringLiteral(" images · mine") : QStringLiteral(" stickers"));
}

void paint(QPainter &p, const QRect &tile, const QWidget *style, const CollectionInfo &info, const QImage &cover,
           bool selected)
{
    Painters::roundedRect(p, tile, radius, Theme::quaternary(style));

    const QFont nameFont = Theme::font(12, QFont::DemiBold);
    const QFont countFont = Theme::font(Theme::TextStyle::caption2);
    const QFontMetrics nameMetrics(nameFont), countMetrics(countFont);
    const QRect inner = tile.adjusted(sidePadding, 0, -sidePadding, 0);

    // QRect::bottom() is the last row inside, hence the + 1. In a tile 100 high from 0 with text
    // 12 high, the top is 99 + 1 - 6 - 12 = 82, which leaves 6 rows free below.
    const QRect countRect(inner.left(), inner.bottom() + 1 - bottomPadding - countMetrics.height(), inner.width(),
                          countMetrics.height());
    const QRect nameRect(inner.left(), countRect.top() - lineSpacing - nameMetrics.height(), inner.width(),
                         nameMetrics.height());
    const QRect coverRect = QRect(inner.left(), inner.top(), inner.width(), nameRect.top() - lineSpacing - inner.top())
                                .adjusted(coverPadding, coverPadding, -coverPadding, 0);

    // On a tile too low for its text the cover's rectangle turns invalid; the cover is then
    // skipped and the text still drawn.
    if (!cover.isNull() && coverRect.isValid()) {
        // Small covers are enlarged as well. A 200 x 100 cover in an 80 x 55 space becomes 80 x
        // 40, centred.
        const QSizeF fitted = QSizeF(cover.size()).scaled(QSizeF(coverRect.size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(QRectF(coverRect).center());
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, cover);
        p.restore();
    }

    p.save();
    p.setFont(nameFont);
    p.setPen(Theme::primary(style));
    p.drawText(nameRect, Qt::AlignCenter | Qt::TextSingleLine, Painters::oneLine(info.name, nameMetrics, nameRect.width()));
    p.setFont(countFont);
    p.setPen(Theme::secondary(style));
    p.drawText(countRect, Qt::AlignCenter | Qt::TextSingleLine, Painters::oneLine(countLine(info), countMetrics, countRect.width()));
    p.restore();

    // Comes last so that the ring lies over the cover; the transparent fill leaves the tile
    // visible.
    if (selected)
        Painters::roundedRect(p, tile, radius, Qt::transparent, Theme::accent(style), ring);
}

}
