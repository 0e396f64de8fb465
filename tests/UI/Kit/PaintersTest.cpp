/*
 * Paints a key badge, a capsule and a spinner onto a transparent image and reads single pixels
 * back, then checks that text is cut to one line of a given width.
 */
#include "UI/Kit/Painters.h"
#include "UI/Kit/Theme.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

TEST(Painters, DrawTheirShapesInsideTheirRectangles)
{
    QImage image(120, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QFont font = Theme::font(12);
    const QRectF badge = Painters::keyBadge(p, {10, 10}, "esc", font, Qt::black, Qt::gray);
    Painters::capsule(p, QRectF(60, 10, 40, 16), Qt::blue);
    Painters::spinner(p, QRectF(60, 30, 24, 24), 3, Qt::black);
    // Painting has to end before the pixels are read.
    p.end();

    EXPECT_EQ(badge.size(), Painters::keyBadgeSize("esc", font));
    EXPECT_GT(Painters::keyBadgeSize("return", font).width(), Painters::keyBadgeSize("esc", font).width());
    EXPECT_NE(image.pixelColor(badge.center().toPoint()).alpha(), 0);
    // The middle of the capsule, which spans 60 to 100 across and 10 to 26 down.
    EXPECT_EQ(image.pixelColor(80, 18), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(60, 10).alpha(), 0); // the capsule's rounded end
    EXPECT_EQ(image.pixelColor(110, 50).alpha(), 0);
}

TEST(Painters, CutTextToOneLine)
{
    const QFontMetrics metrics(Theme::font(12));
    EXPECT_EQ(Painters::oneLine("two\nlines", metrics, 1000), "two lines");
    const QString cut = Painters::oneLine(QString(200, 'x'), metrics, 100);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    // The width includes the ellipsis, so room for it must be set aside when cutting.
    EXPECT_LE(metrics.horizontalAdvance(cut), 100);
}
