#pragma once
// Real image bytes made on the spot, for the library's tests.
#include "Data/Labeler.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

// A picture whose left half is red and right half blue, so a turn or a
// mirror shows in the pixels.
inline QImage twoColourImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    return image;
}

inline QByteArray encoded(const QImage &image, const char *format,
                          QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transform);
    writer.write(image);
    return bytes;
}

inline QByteArray pngOf(int w, int h) { return encoded(twoColourImage(w, h), "png"); }

// Gives the observations it was made with.
class FixedLabeler final : public Labeler {
public:
    explicit FixedLabeler(QList<Observation> observations) : observations(std::move(observations)) {}
    QList<Observation> classify(const QImage &) const override { return observations; }
    QList<Observation> observations;
};
