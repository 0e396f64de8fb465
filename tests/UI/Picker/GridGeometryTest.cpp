#include "UI/Picker/GridGeometry.h"

#include <gtest/gtest.h>

using namespace GridGeometry;

TEST(GridGeometry, FitsColumnsToTheWidth)
{
    const std::pair<double, int> table[] = {{680, 4}, {652, 4}, {651, 3}, {494, 3}, {493, 2}, {810, 5},
                                            {809, 4}, {335, 2}, {100, 2}, {0, 2},   {-50, 2}};
    for (const auto &[width, columns] : table)
        EXPECT_EQ(fitColumns(width), columns) << width;
}

TEST(GridGeometry, CentresThePlainGridAndPlacesItemsRowByRow)
{
    // 4 columns are 624 wide; in 700 the 48 spare points split evenly.
    const Layout layout = plain(10, 4, 700);
    EXPECT_EQ(layout.left, 14 + 24);
    EXPECT_EQ(layout.itemRect(0), QRect(38, 14, 150, 150));
    EXPECT_EQ(layout.itemRect(3), QRect(38 + 3 * 158, 14, 150, 150));
    EXPECT_EQ(layout.itemRect(4), QRect(38, 14 + 158, 150, 150));
    EXPECT_EQ(layout.itemRect(9), QRect(38 + 158, 14 + 2 * 158, 150, 150));
    EXPECT_TRUE(layout.itemRect(10).isNull());
    EXPECT_EQ(layout.height, 14 + 3 * 150 + 2 * 8 + 14);
    // Too narrow for its columns: the padding holds, nothing goes negative.
    EXPECT_EQ(plain(3, 4, 300).left, 14);
    EXPECT_EQ(plain(0, 4, 700).height, 0);
}

TEST(GridGeometry, LaysOutSectionsUnderTheirTitles)
{
    const Layout layout = sectioned({{"Recently used", 5}, {"Most used", 2}}, 4, 680, 16);
    ASSERT_EQ(layout.sections.size(), 2);
    const Section &recent = layout.sections[0], &most = layout.sections[1];
    EXPECT_EQ(recent.titleRect, QRect(layout.left, 14, 4 * 150 + 3 * 8, 16));
    EXPECT_EQ(recent.gridTop, 14 + 16 + 10);
    // Two rows, then the stack's spacing, then the next title.
    EXPECT_EQ(most.titleRect.top(), recent.gridTop + 2 * 150 + 8 + 10);
    EXPECT_EQ(most.start, 5);
    EXPECT_EQ(layout.itemRect(5).topLeft(), QPoint(layout.left, most.gridTop));
    EXPECT_EQ(layout.itemRect(4).topLeft(), QPoint(layout.left, recent.gridTop + 158));
    EXPECT_EQ(layout.height, most.gridTop + 150 + 14);
    EXPECT_EQ(layout.count(), 7);
}

TEST(GridGeometry, HitTestsTilesButNotTheGaps)
{
    const Layout layout = sectioned({{"Recently used", 5}, {"Most used", 2}}, 4, 680, 16);
    const QRect first = layout.itemRect(0), sixth = layout.itemRect(5);
    const std::pair<QPoint, std::optional<qint64>> table[] = {
        {first.center(), 0},
        {first.topLeft(), 0},
        {first.bottomRight(), 0},
        {first.topRight() + QPoint(1, 0), std::nullopt},      // the column gap
        {first.bottomLeft() + QPoint(0, 1), std::nullopt},    // the row gap
        {layout.itemRect(3).center(), 3},
        {layout.itemRect(4).center() + QPoint(158, 0), std::nullopt}, // past the section's last item
        {sixth.center(), 5},
        {layout.sections[1].titleRect.center(), std::nullopt},
        {QPoint(first.left() - 1, first.center().y()), std::nullopt},
        {QPoint(layout.left + 4 * 158, first.center().y()), std::nullopt}, // right of the last column
    };
    for (const auto &[point, expected] : table)
        EXPECT_EQ(layout.itemAt(point), expected) << point.x() << "," << point.y();
}

TEST(GridGeometry, TellsTheItemsInView)
{
    const Layout layout = plain(30, 4, 680); // rows at 14, 172, 330, ...
    EXPECT_EQ(layout.visibleRange(0, 300), std::make_pair(qint64(0), qint64(7)));
    EXPECT_EQ(layout.visibleRange(0, 158), std::make_pair(qint64(0), qint64(3)));
    // A band inside the first row gap only; then bands that start in the third row.
    EXPECT_EQ(layout.visibleRange(165, 6).first, 0);
    EXPECT_GT(layout.visibleRange(165, 6).first, layout.visibleRange(165, 6).second);
    EXPECT_EQ(layout.visibleRange(400, 80), std::make_pair(qint64(8), qint64(11)));
    EXPECT_EQ(layout.visibleRange(400, 100), std::make_pair(qint64(8), qint64(15)));
    // The last row is partly filled.
    EXPECT_EQ(layout.visibleRange(1000, 400).second, 29);
    const Layout empty = plain(0, 4, 680);
    EXPECT_GT(empty.visibleRange(0, 400).first, empty.visibleRange(0, 400).second);
}

TEST(GridGeometry, ScrollsJustEnoughToShowAnItem)
{
    const QRect item(0, 500, 150, 150);
    const std::tuple<int, int, std::optional<int>> table[] = {
        {400, 300, std::nullopt}, // wholly in view
        {500, 150, std::nullopt}, // exactly in view
        {0, 300, 350},            // below: its bottom meets the viewport's
        {600, 300, 500},          // above: its top meets the viewport's
        {520, 100, 500},          // taller than the viewport: its top
    };
    for (const auto &[top, height, expected] : table)
        EXPECT_EQ(scrollTarget(item, top, height), expected) << top << "+" << height;
    EXPECT_EQ(scrollTarget(QRect(), 0, 300), std::nullopt);
}
