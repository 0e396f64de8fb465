#include "Insert/DragImage.h"

#include <QImage>
#include <gtest/gtest.h>

// The image lifts off the grid as the cell showed it: the cell's size, the
// picture's shape kept inside it, held where the pointer pressed.
TEST(DragImage, TheCellsPictureAtTheCellsSizeHeldWhereThePointerPressed)
{
    QPixmap wide(60, 30); // twice as wide as tall: bands above and below in a 4:3 cell
    wide.fill(Qt::red);
    const DragImage image = DragImage::of(wide, QRect(10, 20, 120, 90), QPoint(40, 50));
    EXPECT_EQ(image.pixmap.size(), QSize(120, 90));
    EXPECT_EQ(image.hotSpot, QPoint(30, 30));
    const QImage shown = image.pixmap.toImage();
    EXPECT_EQ(shown.pixelColor(60, 45), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(60, 5).alpha(), 0);
    EXPECT_EQ(shown.pixelColor(60, 85).alpha(), 0);

    // A cell still without its picture shows nothing; the hot spot stands.
    const DragImage none = DragImage::of(QPixmap(), QRect(10, 20, 120, 90), QPoint(12, 21));
    EXPECT_TRUE(none.pixmap.isNull());
    EXPECT_EQ(none.hotSpot, QPoint(2, 1));
}
