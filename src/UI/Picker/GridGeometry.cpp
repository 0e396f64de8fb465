/*
 * Works out the picker grid by arithmetic, storing no position per item. plain() and sectioned()
 * build a Layout, whose methods then map an index to a tile, a point to an index, and a scrolled
 * band to an index range. Indexes run on through the sections, so each start is the sum of the
 * counts before it.
 */
#include "UI/Picker/GridGeometry.h"

#include <algorithm>
#include <cmath>

namespace GridGeometry {

namespace {

constexpr int step = itemSide + spacing;

int gridWidth(int columns) { return columns * itemSide + (columns - 1) * spacing; }

// Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, and no items give 0.
int rowsOf(qint64 count, int columns) { return int((count + columns - 1) / columns); }

int rowsHeight(int rows) { return rows > 0 ? rows * itemSide + (rows - 1) * spacing : 0; }

// Rounds towards minus infinity for a positive b, where plain division would turn -1 / 158 into 0
// and make a row below the band look visible.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int leftFor(int columns, int width) { return padding + std::max(0, (width - 2 * padding - gridWidth(columns)) / 2); }

}

int fitColumns(double width)
{
    // The last column has no gap after it, so one spacing is added back: width 500 gives (500 - 28
    // + 8) / 158, cut to 3 columns.
    const double n = std::trunc((width - 2 * padding + spacing) / step);
    return n > minColumns ? int(n) : minColumns;
}

qint64 Layout::count() const
{
    qint64 n = 0;
    for (const Section &s : sections)
        n += s.count;
    return n;
}

QRect Layout::itemRect(qint64 index) const
{
    for (const Section &s : sections) {
        if (index < s.start || index >= s.start + s.count)
            continue;
        const qint64 i = index - s.start;
        return QRect(left + int(i % columns) * step, s.gridTop + int(i / columns) * step, itemSide, itemSide);
    }
    return {};
}

std::optional<qint64> Layout::itemAt(QPoint point) const
{
    const int x = point.x() - left;
    // Past 150 within a 158 step lies the gap: x = 155 hits nothing, x = 160 is in column 1.
    if (x < 0 || x % step >= itemSide || x / step >= columns)
        return std::nullopt;
    for (const Section &s : sections) {
        const int y = point.y() - s.gridTop;
        if (y < 0 || y % step >= itemSide)
            continue;
        const qint64 i = qint64(y / step) * columns + x / step;
        // Fails for the blank places after the last item and for points below this grid, which a
        // later section may still hold.
        if (i < s.count)
            return s.start + i;
    }
    return std::nullopt;
}

std::pair<qint64, qint64> Layout::visibleRange(int top, int height) const
{
    qint64 first = -1, last = -2;
    for (const Section &s : sections) {
        // With gridTop 14, top 164 and height 300, row 0 ends right at 164 and is left out; rows 1
        // and 2 meet the band.
        const int rows = rowsOf(s.count, columns);
        // Row r spans [gridTop + r * step, + itemSide).
        const int firstRow = std::max(0, floorDiv(top - s.gridTop - itemSide, step) + 1);
        const int lastRow = std::min(rows - 1, floorDiv(top + height - s.gridTop - 1, step));
        if (lastRow < firstRow)
            continue;
        if (first < 0)
            first = s.start + qint64(firstRow) * columns;
        // The last row may be partly filled, so the end is capped at the section's last item.
        last = std::min(s.start + s.count - 1, s.start + qint64(lastRow + 1) * columns - 1);
    }
    return {first < 0 ? 0 : first, last};
}

Layout plain(qint64 count, int columns, int width)
{
    Layout layout;
    layout.columns = std::max(columns, minColumns);
    layout.left = leftFor(layout.columns, width);
    layout.sections.append({QString(), 0, count, QRect(), padding});
    layout.height = count > 0 ? 2 * padding + rowsHeight(rowsOf(count, layout.columns)) : 0;
    return layout;
}

Layout sectioned(const QList<std::pair<QString, qint64>> &sections, int columns, int width, int titleHeight)
{
    Layout layout;
    layout.columns = std::max(columns, minColumns);
    layout.left = leftFor(layout.columns, width);
    int y = padding;
    qint64 start = 0;
    for (const auto &[title, count] : sections) {
        Section s{title, start, count, QRect(layout.left, y, gridWidth(layout.columns), titleHeight), 0};
        y += titleHeight + sectionSpacing;
        s.gridTop = y;
        y += rowsHeight(rowsOf(count, layout.columns)) + sectionSpacing;
        layout.sections.append(s);
        start += count;
    }
    // Each section adds a spacing after itself; the last one is swapped for the bottom padding.
    layout.height = sections.isEmpty() ? 0 : y - sectionSpacing + padding;
    return layout;
}

std::optional<int> scrollTarget(const QRect &item, int top, int height)
{
    if (item.isNull() || (item.top() >= top && item.bottom() < top + height))
        return std::nullopt;
    // An item taller than the viewport is aligned by its top, since it can't fit whole.
    if (item.top() < top || item.height() > height)
        return item.top();
    // An item from 330 to 480 in a 300-high viewport gives offset 180, its lower edge flush with
    // the bottom.
    return item.bottom() + 1 - height;
}

}
