/*
 * Draws two texts onto a picture file and saves the result as a JPEG, then prints its path, pixel
 * size and file size. The words give the input, the output and the two texts.
 */
#include "App/Modes/Modes.h"

#include "App/Modes/ModeOutput.h"
#include "Insert/CaptionRenderer.h"
#include "Platform/AtomicFile.h"
#include "Platform/Images.h"
#include "Platform/LocalFile.h"

void Modes::renderCaption(AppDelegate &, const QStringList &words)
{
    const QString &output = words[1];
    const std::optional<QByteArray> bytes = LocalFile::read(words[0]);
    // A failed read becomes a null image, and that an empty result in each step after it, so one
    // test of jpeg covers reading, decoding, rendering and encoding.
    const QImage image = bytes ? Images::decode(*bytes) : QImage();
    // No size limit: the picture keeps its pixels.
    const std::optional<QImage> rendered =
        image.isNull() ? std::nullopt : CaptionRenderer::render(image, words[2], words[3]);
    const std::optional<QByteArray> jpeg = rendered ? CaptionRenderer::jpegData(*rendered, 0.85) : std::nullopt;
    if (!jpeg) {
        ModeOutput::print(QStringLiteral("render failed"));
        ModeOutput::end(1);
        return;
    }
    if (!AtomicFile::write(output, *jpeg)) {
        ModeOutput::cannotWrite(output);
        return;
    }
    // Thousands of bytes, rounded down: 123,999 bytes print as 123 KB.
    ModeOutput::print(QStringLiteral("wrote ") + output + QLatin1Char(' ') + QString::number(rendered->width())
                      + QLatin1Char('x') + QString::number(rendered->height()) + QStringLiteral(", ")
                      + QString::number(jpeg->size() / 1000) + QStringLiteral(" KB"));
    ModeOutput::end(0);
}
