/*
 * Checks image encoding, decoding, size reading and thumbnails against pictures built in memory.
 * The helpers feed the tests: one paints a picture whose regions differ in colour and alpha, one
 * assembles a PNG from hand-made chunks, and one splices an orientation tag into an encoded JPEG.
 * The tests pass these bytes to the decoder directly, or through files in temporary folders, and
 * compare sizes exactly and lossy colours within a tolerance.
 */
#include "Platform/Images.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Opaque stripes with a half-transparent square: tells formats, alpha and
// orientation apart.
QImage sample(int w = 120, int h = 80)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the fill must come before painting. The square
    // then keeps its alpha of 128, as it is blended over full transparency.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, QColor(200, 30, 30));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(20, 160, 40));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(20, 40, 200, 128));
    return image;
}

// The bitwise CRC-32 that PNG chunks carry, lowest bit first, starting from all ones and inverted
// at the end. Bytes are taken as unsigned, since a sign-extended byte would disturb the upper bits
// of the register.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (unsigned char c : data) {
        crc ^= c;
        // The subtraction turns the low bit into a mask: 1 gives all ones and applies the
        // polynomial, 0 gives zero and leaves a plain shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data but not the length. An
// empty chunk is therefore 12 bytes: length 0, type and CRC.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(type + data), crc.data());
    return out + type + data + crc;
}

// A PNG whose header claims width x height RGBA pixels, with no real data.
QByteArray claimedPng(quint32 width, quint32 height)
{
    // The last three bytes, for compression, filter and interlace, stay zero, which are the
    // standard methods without interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    // The explicit sizes matter: without one, the IDAT literal would end at its first zero byte.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8))
        + pngChunk("IEND", {});
}

// A JPEG with an EXIF orientation of 6 (stored turned a quarter left).
QByteArray jpegRotated(const QImage &image)
{
    const QByteArray jpeg = Images::encode(image, Images::Format::jpeg, 95);
    // "II" declares little-endian order, so the fields below have their low byte first. The offset
    // of 8 puts the directory right after this header.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\0", 2);                                       // one entry
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 12);          // Orientation, SHORT, 6
    tiff += QByteArray(4, '\0');                                            // no next IFD
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xff\xe1", 2);
    QByteArray len(2, '\0');
    // A JPEG segment length includes its own two bytes but not the marker. Here exif is 6 + 26 =
    // 32 bytes, so 34 is written, high byte first.
    qToBigEndian<quint16>(quint16(exif.size() + 2), len.data());
    // The first two bytes are the start-of-image marker, which must stay in front; the new segment
    // goes directly after it.
    return jpeg.left(2) + app1 + len + exif + jpeg.mid(2);
}

} // namespace

TEST(Images, EachFormatRoundTrips)
{
    const QImage image = sample();
    for (const auto format : {Images::Format::png, Images::Format::tiff}) {
        const QByteArray bytes = Images::encode(image, format);
        ASSERT_FALSE(bytes.isEmpty());
        const QImage back = Images::decode(bytes);
        ASSERT_FALSE(back.isNull());
        // Comparing QImages also compares their formats, so the decoded picture is converted
        // first. Both formats are lossless, which allows exact equality.
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), image) << int(format);
        EXPECT_EQ(Images::sizeOf(bytes), image.size());
    }
    EXPECT_TRUE(Images::encode(image, Images::Format::png).startsWith("\x89PNG"));
    EXPECT_TRUE(Images::encode(image, Images::Format::tiff).startsWith("II*"));

    // JPEG: no alpha, so the translucent square lands on white, not black.
    const QByteArray jpeg = Images::encode(image, Images::Format::jpeg, 90);
    ASSERT_TRUE(jpeg.startsWith("\xff\xd8"));
    const QImage back = Images::decode(jpeg);
    ASSERT_EQ(back.size(), image.size());
    EXPECT_FALSE(back.hasAlphaChannel());
    // This point lies in the translucent square. Over white, red is about 20 * 0.5 + 127 = 137 and
    // blue about 227; over black they would be near 10 and 100.
    const QColor translucent = back.pixelColor(100, 70);
    EXPECT_GT(translucent.red(), 100); // blue over white is light
    EXPECT_GT(translucent.blue(), 200);
    // Well away from the colour edges, so only small compression errors are expected.
    EXPECT_NEAR(back.pixelColor(10, 10).red(), 200, 12);
    EXPECT_GT(Images::encode(image, Images::Format::jpeg, 95).size(), Images::encode(image, Images::Format::jpeg, 20).size());

    EXPECT_TRUE(Images::encode(QImage(), Images::Format::png).isEmpty());
}

TEST(Images, DecodesByContentNotByName)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/actually-png.jpg";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Images::encode(sample(), Images::Format::png));
    // Closing flushes the buffered bytes, so the reads by path below see the whole file.
    f.close();
    EXPECT_EQ(Images::decodeFile(path).size(), QSize(120, 80));
    EXPECT_EQ(Images::sizeOfFile(path), QSize(120, 80));

    // Empty input, text, and a PNG cut short: 60 bytes keep the signature and the size header but
    // not the complete pixel data.
    for (const QByteArray &bad : {QByteArray(), QByteArray("<html>404</html>"), Images::encode(sample(), Images::Format::png).left(60)}) {
        EXPECT_TRUE(Images::decode(bad).isNull());
    }
    EXPECT_TRUE(Images::decodeFile(dir.path() + "/missing.png").isNull());
    EXPECT_FALSE(Images::sizeOfFile(dir.path() + "/missing.png").isValid());
}

TEST(Images, ThumbnailsFitTheLongerSideAndNeverGrow)
{
    struct Case { QSize in; int maxSide; QSize out; };
    // The shorter side follows the ratio: 1000 * 256 / 3000 = 85.3 gives 85. For 5000 x 2 the
    // result would be 0.04, which is raised to 1 so that no side vanishes.
    for (const Case &c : {Case{{3000, 1000}, 256, {256, 85}}, Case{{1000, 3000}, 256, {85, 256}}, Case{{100, 50}, 256, {100, 50}},
                          Case{{5000, 2}, 100, {100, 1}}}) {
        EXPECT_EQ(Images::fittedSize(c.in, c.maxSide), c.out) << c.in.width() << "x" << c.in.height();
    }
    const QImage big = sample(2400, 1600);
    EXPECT_EQ(Images::thumbnail(big, 300).size(), QSize(300, 200));

    QTemporaryDir dir;
    for (const auto format : {Images::Format::jpeg, Images::Format::png}) {
        const QString path = dir.path() + (format == Images::Format::jpeg ? "/big.jpg" : "/big.png");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Images::encode(big, format));
        f.close();
        const QImage thumb = Images::thumbnailOfFile(path, 300);
        EXPECT_EQ(thumb.size(), QSize(300, 200));
        // The scale is 1:8, so this point comes from around (160, 800) in the source, inside the
        // red half.
        EXPECT_NEAR(thumb.pixelColor(20, 100).red(), 200, 15);
    }
}

TEST(Images, RefusesImagesTooBigToAllocate)
{
    // 20000 x 20000 RGBA is 1.6 GB: refused from the header, nothing allocated.
    const QByteArray huge = claimedPng(20000, 20000);
    // The size comes from the header alone, so it is still reported for a picture that decoding
    // refuses.
    EXPECT_EQ(Images::sizeOf(huge), QSize(20000, 20000));
    EXPECT_TRUE(Images::decode(huge).isNull());
    QTemporaryDir dir;
    QFile f(dir.path() + "/huge.png");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(huge);
    f.close();
    EXPECT_TRUE(Images::decodeFile(f.fileName()).isNull());

    // A catalogue-sized picture still decodes.
    EXPECT_EQ(Images::decode(Images::encode(sample(4000, 3000), Images::Format::png)).size(), QSize(4000, 3000));
}

TEST(Images, AppliesExifOrientationOnlyWhenAsked)
{
    const QByteArray jpeg = jpegRotated(sample(120, 80));
    // By default, decode leaves the pixels as stored; applying the quarter turn swaps width and
    // height.
    EXPECT_EQ(Images::decode(jpeg).size(), QSize(120, 80));
    EXPECT_EQ(Images::decode(jpeg, Images::Orientation::applied).size(), QSize(80, 120));

    QTemporaryDir dir;
    QFile f(dir.path() + "/photo.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpeg);
    f.close();
    // Here the default is the other way round: the thumbnail is turned unless told otherwise. 80 x
    // 120 fitted to 60 gives 40 x 60, and 120 x 80 as stored gives 60 x 40.
    EXPECT_EQ(Images::thumbnailOfFile(f.fileName(), 60).size(), QSize(40, 60));
    EXPECT_EQ(Images::thumbnailOfFile(f.fileName(), 60, Images::Orientation::asStored).size(), QSize(60, 40));
}
