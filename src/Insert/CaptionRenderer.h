#pragma once
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

// Classic meme captions: an upper-cased top and bottom line in white letters
// outlined in black, each fitted into a band at the top or bottom of the
// picture. Stateless; runs on the caller's thread.
namespace CaptionRenderer {

// The image with both lines drawn, scaled down (never up) so that its longest
// side is at most maxSide; nothing when no bitmap can be made.
std::optional<QImage> render(const QImage &image, const QString &top, const QString &bottom,
                             std::optional<int> maxSide = std::nullopt);

// JPEG bytes at a quality between 0 and 1, transparent pixels flattened onto
// white; nothing when encoding fails.
std::optional<QByteArray> jpegData(const QImage &image, double quality);

// "Impact" at the size, else the system font at its heaviest weight. Sizes
// are in pixels of the rendered image.
QFont font(double size);

// The size at which a (trimmed, already upper-cased) line is set in a band:
// 0.62 of the band's height, shrunk in steps of 2 while the wrapped text is
// taller or wider than the band and the size is above 12.
double fittedSize(const QString &text, const QSizeF &band);

}
