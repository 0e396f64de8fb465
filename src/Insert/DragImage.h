#pragma once
#include <QPixmap>
#include <QPoint>
#include <QRect>

// What shows under the pointer while a meme is dragged: the cell's image at
// the cell's size, held at the point where the pointer pressed, so the image
// lifts off the grid where it was.
struct DragImage
{
    QPixmap pixmap; // null: nothing is shown
    QPoint hotSpot;

    // thumb fitted into the cell (its shape kept, centred on a transparent
    // ground); cell and pressedAt in the same coordinates.
    static DragImage of(const QPixmap &thumb, const QRect &cell, const QPoint &pressedAt);
};
