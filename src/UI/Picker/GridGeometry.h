#pragma once
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <utility>

// Where the picker grid puts its items: every item is one 150 x 150 tile, so
// the whole layout is a few pure functions of the width, the column count and
// the item counts. Coordinates are the scrolled content's, in points.
namespace GridGeometry {

constexpr int itemSide = 150;
constexpr int spacing = 8;
constexpr int padding = 14;
constexpr int minColumns = 2;
// Between a section's title and its grid, and between sections.
constexpr int sectionSpacing = 10;

// The column count for a grid area of that width: as many 150-point columns
// with 8 between them as fit inside the padding, and never fewer than 2.
int fitColumns(double width);

struct Section
{
    QString title; // empty: no title row
    qint64 start = 0;
    qint64 count = 0;
    QRect titleRect;
    int gridTop = 0;
};

struct Layout
{
    int columns = minColumns;
    int left = padding; // x of the first column
    int height = 0;     // of the whole content
    QList<Section> sections;

    qint64 count() const;
    // The tile of the item with that index (counted over all sections).
    QRect itemRect(qint64 index) const;
    // The item whose tile holds the point, if any (the gaps hold none).
    std::optional<qint64> itemAt(QPoint point) const;
    // The first and last index of the items that meet the band from top,
    // height high; first > last when none do.
    std::pair<qint64, qint64> visibleRange(int top, int height) const;
};

// One grid of count items, its columns centred in the width.
Layout plain(qint64 count, int columns, int width);
// Sections one under another, each a title row titleHeight high over its own
// grid; the titles line up with the grids' left edge.
Layout sectioned(const QList<std::pair<QString, qint64>> &sections, int columns, int width, int titleHeight);

// The new scroll offset that brings the item into a viewport at top, height
// high, scrolling as little as it can; nothing when it is in view already.
std::optional<int> scrollTarget(const QRect &item, int top, int height);

}
