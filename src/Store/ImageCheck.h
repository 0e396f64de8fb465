#pragma once
#include <QByteArray>

// Whether image data is all there. A JPEG or GIF cut short still decodes
// (the missing rows grey or absent), so a half answer would pass for the
// image; the container's own structure tells where the image ends.
namespace ImageCheck {

// True when the data is a JPEG, PNG, GIF or WebP file that runs to its end,
// and for any other data (decoding decides about those).
bool isWhole(const QByteArray &bytes);

}
