/*
 * Lays out a widget, grabs it as an image and writes that as a PNG.
 */
#include "App/Modes/ViewCapture.h"

#include "Platform/AtomicFile.h"
#include "Platform/Images.h"

#include <QLayout>
#include <QPixmap>
#include <QWidget>

bool ViewCapture::writePNG(QWidget &view, const QString &path)
{
    if (QLayout *layout = view.layout())
        layout->activate();
    const QImage image = view.grab().toImage();
    if (image.isNull())
        return false;
    const QByteArray png = Images::encode(image, Images::Format::png);
    // The encoded bytes are tested first, so a failed encoding does not touch the file at path.
    return !png.isEmpty() && AtomicFile::write(path, png);
}
