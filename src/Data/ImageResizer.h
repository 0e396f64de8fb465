#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// The images an import keeps: at most 512 px a side in PNG for pictures
// with alpha, at most 640 px in JPEG on white for the others, each with a
// thumbnail of at most 256 px in the same format.
namespace ImageResizer {

struct Resized {
    QByteArray full;
    QByteArray thumb;
    QString ext; // "png" or "jpg"
    int width = 0;
    int height = 0;
};

// None for a file that is not exactly one image of at least 32 px a side.
std::optional<Resized> resize(const QString &file);
std::optional<Resized> resize(const QByteArray &data);
// PNG as it is, or JPEG flattened onto white.
std::optional<QByteArray> encode(const QImage &image, bool png);

}
