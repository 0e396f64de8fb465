#pragma once
#include <QPixmap>
#include <QPoint>
#include <QRect>

class QPainter;
class QWidget;

// One result tile of the grid, as the grid paints it: the picture fitted with
// its aspect kept on a faint rounded tile, the selection border, the favorite
// star, and, while a drag waits for the full image, the picture dimmed under
// a spinner.
namespace MemeCell {

struct Look
{
    QPixmap picture; // the thumbnail or the placeholder fitted to the tile, or nothing
    bool selected = false;
    bool favorite = false;
    bool loading = false;
    int spinnerPhase = 0;
};

constexpr double cornerRadius = 8;

void paint(QPainter &p, const QRect &tile, const QWidget *style, const Look &look);

// A press becomes a drag once the pointer is more than this far from where
// it went down; closer, its release is a click.
constexpr double dragDistance = 4;
bool isDrag(QPoint pressedAt, QPoint now);

// The pointer counts as moved by the user only beyond this distance from
// where it was last seen.
constexpr double hoverDistance = 1;
bool isRealMove(QPoint lastSeen, QPoint now);

}
