#include "Heic/Heic.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace {

QImage halves(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.setPixelColor(x, y, QColor(220, 30, 30));
    return image;
}

}

TEST(Heic, EncodesAndDecodesWithSizeAndAlpha)
{
    const QByteArray heic = Heic::encode(halves(64, 48), 90);
    ASSERT_FALSE(heic.isEmpty());
    EXPECT_TRUE(Heic::recognises(heic));
    EXPECT_EQ(Heic::frameSizes(heic), QList<QSize>{QSize(64, 48)});

    const QImage image = Heic::decode(heic, 0);
    ASSERT_EQ(image.size(), QSize(64, 48));
    const QColor left = image.pixelColor(8, 24);
    EXPECT_GT(left.red(), 180);
    EXPECT_LT(left.green(), 80);
    EXPECT_GT(left.alpha(), 240);
    EXPECT_LT(image.pixelColor(56, 24).alpha(), 16);
    EXPECT_TRUE(Heic::decode(heic, 1).isNull());

    // Alpha is written only for an image that has it; the flag tells which.
    EXPECT_TRUE(Heic::hasAlpha(heic, 0));
    const QByteArray opaque = Heic::encode(halves(64, 48).convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(Heic::hasAlpha(opaque, 0));
    EXPECT_EQ(Heic::decode(opaque, 0).pixelColor(8, 24).alpha(), 255);
    EXPECT_FALSE(Heic::hasAlpha(heic, 1));
}

TEST(Heic, RefusesWhatIsNoHeif)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(halves(8, 8));
    for (const QByteArray &bytes : {png, QByteArray(), QByteArray("ftypheic"), QByteArray(4096, '\0')}) {
        EXPECT_FALSE(Heic::recognises(bytes));
        EXPECT_TRUE(Heic::frameSizes(bytes).isEmpty());
        EXPECT_TRUE(Heic::decode(bytes, 0).isNull());
        EXPECT_FALSE(Heic::hasAlpha(bytes, 0));
    }
    // A HEIF header over a truncated body parses to nothing, without a crash.
    const QByteArray heic = Heic::encode(halves(32, 32));
    ASSERT_FALSE(heic.isEmpty());
    EXPECT_TRUE(Heic::decode(heic.left(heic.size() / 2), 0).isNull());
}

// A file whose image properties declare 64 x 48 over a coded picture of
// 1024 x 768: the declared size passes every budget, the decoded one is what
// would be allocated and copied.
TEST(Heic, RefusesAPictureLargerThanTheFileDeclares)
{
    QByteArray heic = Heic::encode(halves(1024, 768), 10);
    ASSERT_FALSE(heic.isEmpty());
    const qsizetype ispe = heic.indexOf("ispe");
    ASSERT_GT(ispe, 0);
    const char declared[] = {0, 0, 0, 64, 0, 0, 0, 48};
    heic.replace(ispe + 8, 8, QByteArray(declared, 8));

    EXPECT_EQ(Heic::frameSizes(heic), QList<QSize>{QSize(64, 48)});
    EXPECT_TRUE(Heic::decode(heic, 0).isNull());

    // Declared wider than any image we read: refused while parsing.
    const char wide[] = {0, 0, 0x40, 0x01, 0, 0, 0, 1};
    static_assert(Heic::maximumSide == 0x4000);
    heic.replace(ispe + 8, 8, QByteArray(wide, 8));
    EXPECT_TRUE(Heic::frameSizes(heic).isEmpty());
}
