#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

// HEIC/HEIF images through libheif, which Qt's image plugins do not read.
namespace Heic {

// No image wider or taller than this is read at all.
constexpr int maximumSide = 16384;

// The bytes begin like a HEIF file that libheif can read.
bool recognises(const QByteArray &data);

// Pixel sizes of the top-level images, in file order; empty when the bytes
// do not parse.
QList<QSize> frameSizes(const QByteArray &data);

// Whether that top-level image carries an alpha channel (its flag, not its
// pixels); false when the bytes do not parse.
bool hasAlpha(const QByteArray &data, int index);

// One top-level image, with the file's rotation and mirroring applied; a null
// image when it does not decode, would need more memory than Qt's image
// readers are allowed, or decodes larger than the file declares it. Slow for
// a large image: call it off the GUI thread.
QImage decode(const QByteArray &data, int index);

// HEVC-coded HEIC of the image, with an alpha channel only when the image
// has one; empty on failure.
QByteArray encode(const QImage &image, int quality = 80);

}
