#pragma once
#include <QImage>

struct Meme;

// The soft colour impression shown until a meme's thumbnail arrives: the
// record's 4 x 4 `blur` pixels smoothly enlarged to the meme's aspect ratio
// (long side 32 pixels, short side at least 8). Safe on any thread.
namespace BlurPlaceholder {

// A null image when the record has no usable `blur`. Cached per meme id, so a
// later record with the same id gets the image made first.
QImage image(const Meme &meme);

}
