#include "Store/ImageCheck.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QByteArray encoded(const char *format)
{
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) % 256, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The smallest GIF: one white pixel (Qt writes no GIF).
const QByteArray kGif = QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

} // namespace

// Whole files pass; the same files cut anywhere do not.
TEST(ImageCheck, TellsWholeFilesFromCutOnes)
{
    const QList<std::pair<const char *, QByteArray>> files = {
        {"jpeg", encoded("jpg")}, {"png", encoded("png")}, {"webp", encoded("webp")}, {"gif", kGif}};
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_GT(bytes.size(), 20);
        EXPECT_TRUE(ImageCheck::isWhole(bytes));
        for (const qsizetype cut : {qsizetype(1), qsizetype(2), bytes.size() / 2, bytes.size() - 12})
            EXPECT_FALSE(ImageCheck::isWhole(bytes.chopped(cut))) << "cut " << cut;
    }
    // Other data is for the decoder to judge.
    EXPECT_TRUE(ImageCheck::isWhole("<html>Log in</html>"));
}
