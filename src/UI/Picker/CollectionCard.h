#pragma once
#include "Search/CollectionInfo.h"

#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// The grid tile of one sticker collection: its cover, its name on one line,
// its count line, and a ring when selected.
namespace CollectionCard {

// "12 images · mine" for the user's own collections, "40 stickers" otherwise.
QString countLine(const CollectionInfo &info);

// Where the cover goes in a tile of that size, relative to the tile.
QRect coverArea(QSize tile);

// The cover comes ready to paint: fitted into coverArea's size.
void paint(QPainter &p, const QRect &tile, const QWidget *style, const CollectionInfo &info, const QPixmap &cover,
           bool selected);

}
