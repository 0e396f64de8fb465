/*
 * Checks the image helpers of MineLibrary that need no library folder: decoding and scaling with
 * raster, writing with png, and choosing tags with labels. The inputs are made in memory, mostly
 * as a red and blue picture whose halves show whether it was turned or mirrored. HEIC files with
 * several images are built with libheif directly, one grey per image, so a test can tell which of
 * them was decoded. Labels come from a labeler with fixed observations, which makes the result
 * independent of the picture.
 */
#include "Data/MineLibrary.h"
#include "LibraryFixtures.h"
#include "Heic/Heic.h"

#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A HEIF file with several top-level images, each filled with its own grey.
QByteArray heicOfFrames(const QList<QSize> &sizes)
{
    // The context collects the encoded images and is written out once at the end. One HEVC encoder
    // serves all of them and is released after the loop.
    heif_context *ctx = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
    for (int i = 0; i < sizes.size(); ++i) {
        const QSize s = sizes[i];
        heif_image *image = nullptr;
        // Interleaved RGB has a single plane with three bytes per pixel, hence the width times 3
        // below.
        heif_image_create(s.width(), s.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, s.width(), s.height(), 8);
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Rows are filled one by one because the stride may be larger than the width times 3. The
        // greys are 40, 100, 160 and 220 for the first four images; a fifth would overflow the
        // byte.
        for (int y = 0; y < s.height(); ++y)
            std::memset(plane + y * stride, 40 + 60 * i, size_t(s.width()) * 3);
        heif_context_encode_image(ctx, image, encoder, nullptr, nullptr);
        heif_image_release(image);
    }
    heif_encoder_release(encoder);
    QByteArray out;
    // The 1 is the version of libheif's writer structure. The library hands the callback the
    // finished data, and the user pointer is the byte array to append to.
    heif_writer writer{1, [](heif_context *, const void *data, size_t size, void *user) {
                           static_cast<QByteArray *>(user)->append(static_cast<const char *>(data), qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                       }};
    heif_context_write(ctx, &writer, &out);
    heif_context_free(ctx);
    return out;
}

// Samples near both edges at half height. The limits are loose because lossy encoding shifts the
// colours. The image must be at least 3 pixels wide.
bool redOnLeft(const QImage &image)
{
    const QColor left = image.pixelColor(2, image.height() / 2);
    const QColor right = image.pixelColor(image.width() - 3, image.height() / 2);
    return left.red() > 200 && left.blue() < 60 && right.blue() > 200 && right.red() < 60;
}

} // namespace

TEST(MineLibraryImages, RasterScalesDownOnlyAndKeepsTheAspect)
{
    struct Case {
        QSize source;
        int maxSide;
        QSize expected;
    };
    // The longer side is brought down to the limit and the other follows: 1024x2048 at 512 is a
    // factor of 1/4, so 256x512. For 3x1000 at 100 the width would be 0.3, and it is raised to 1
    // so that the image doesn't vanish.
    const Case cases[] = {
        {{400, 300}, 512, {400, 300}},
        {{400, 300}, 256, {256, 192}},
        {{1024, 2048}, 512, {256, 512}},
        {{512, 512}, 512, {512, 512}},
        {{3, 1000}, 100, {1, 100}},
    };
    for (const Case &c : cases) {
        const auto raster = MineLibrary::raster(pngOf(c.source.width(), c.source.height()), c.maxSide);
        ASSERT_TRUE(raster) << c.source.width() << "x" << c.source.height();
        EXPECT_EQ(raster->image.size(), c.expected) << c.source.width() << "x" << c.source.height() << " at " << c.maxSide;
        EXPECT_EQ(raster->frames, 1);
    }
    // Small enough: the very pixels.
    const QImage source = twoColourImage(400, 300);
    const auto same = MineLibrary::raster(encoded(source, "png"), 512);
    ASSERT_TRUE(same);
    // Decoding may choose another pixel format, so the image is converted before the exact
    // comparison.
    EXPECT_EQ(same->image.convertToFormat(QImage::Format_RGB32), source);
}

TEST(MineLibraryImages, RasterTurnsImagesUprightWhateverTheirSize)
{
    // The orientation tag says "turn a quarter": a wide picture comes back tall.
    struct Case {
        QSize source;
        QSize expected;
    };
    // The limit applies to the turned picture: 4000x3000 becomes 3000x4000, and the factor
    // 512/4000 gives 384x512.
    const Case cases[] = {
        {{4000, 3000}, {384, 512}},
        {{40, 30}, {30, 40}}, // small images are oriented too
    };
    for (const Case &c : cases) {
        const QByteArray jpeg = encoded(twoColourImage(c.source.width(), c.source.height()), "jpeg",
                                        QImageIOHandler::TransformationRotate90);
        const auto raster = MineLibrary::raster(jpeg, 512);
        ASSERT_TRUE(raster);
        EXPECT_EQ(raster->image.size(), c.expected) << c.source.width();
        // Turned clockwise: the red left half is now on top.
        const QImage &img = raster->image;
        // The samples lie near the top and bottom edges, halfway across. JPEG is lossy, so the
        // colours are only roughly checked.
        EXPECT_GT(img.pixelColor(img.width() / 2, 2).red(), 180);
        EXPECT_GT(img.pixelColor(img.width() / 2, img.height() - 3).blue(), 180);
    }
}

TEST(MineLibraryImages, RasterReadsHeicAndTakesTheLargestFrame)
{
    const QByteArray single = Heic::encode(twoColourImage(640, 480).convertToFormat(QImage::Format_RGBA8888), 90);
    const auto one = MineLibrary::raster(single, 512);
    ASSERT_TRUE(one);
    // 640x480 is scaled by 512/640 = 0.8.
    EXPECT_EQ(one->image.size(), QSize(512, 384));
    EXPECT_EQ(one->frames, 1);
    EXPECT_TRUE(redOnLeft(one->image));

    // The first of two equal largest frames wins; the count is every frame.
    const QByteArray three = heicOfFrames({{64, 64}, {128, 128}, {128, 128}});
    // Makes sure the built file really holds three images before raster is judged by it.
    ASSERT_EQ(Heic::frameSizes(three).size(), 3);
    const auto raster = MineLibrary::raster(three, 512);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->frames, 3);
    EXPECT_EQ(raster->image.size(), QSize(128, 128));
    // The greys are 40, 100 and 160, so a tolerance of 12 can't confuse one image with another.
    EXPECT_NEAR(raster->image.pixelColor(64, 64).red(), 100, 12); // the second frame's grey
}

TEST(MineLibraryImages, RasterGivesNothingForWhatIsNoImage)
{
    const QByteArray png = pngOf(20, 20);
    // The cut PNG still starts with a valid signature, so recognising the format is not enough:
    // the pixels have to decode as well.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("not an image at all"), png.left(png.size() / 3),
                                    QByteArray(1000, '\xff')})
        EXPECT_FALSE(MineLibrary::raster(bytes, 512));
    // A limit of 0 leaves no size to scale to, so even a good image gives nothing.
    EXPECT_FALSE(MineLibrary::raster(png, 0));
}

TEST(MineLibraryImages, PngRoundTrips)
{
    // With an odd width the halves differ, 16 red and 17 blue columns, so a mirrored result would
    // not compare equal.
    const QImage image = twoColourImage(33, 17);
    const auto bytes = MineLibrary::png(image);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(*bytes).convertToFormat(QImage::Format_RGB32), image);
    EXPECT_FALSE(MineLibrary::png(QImage()));
}

TEST(MineLibraryImages, LabelsKeepTheFiveMostConfidentAboveTheThreshold)
{
    const QImage image = twoColourImage(8, 8);
    struct Case {
        const char *what;
        QList<Labeler::Observation> observations;
        QStringList expected;
    };
    // The limit is 0.2, inclusive. In the long case h (0.05) falls below it, and the rest sort as
    // b, f, c, d, a, e, g, of which the first five stay. c and d both have 0.5 and keep their
    // given order. Equal labels are not merged, as the two "Dog" entries show.
    const Case cases[] = {
        {"below the threshold", {{"dog", 0.19f}, {"cat", 0.1f}}, {}},
        {"the threshold itself counts", {{"dog", 0.2f}}, {"dog"}},
        {"seven above: the five best, by confidence, ties in classifier order",
         {{"a", 0.3f}, {"b", 0.9f}, {"c", 0.5f}, {"d", 0.5f}, {"e", 0.25f}, {"f", 0.8f}, {"g", 0.21f}, {"h", 0.05f}},
         {"b", "f", "c", "d", "a"}},
        {"underscores become spaces, nothing else changes", {{"cloudy_sky", 0.6f}, {"Dog", 0.5f}, {"Dog", 0.4f}},
         {"cloudy sky", "Dog", "Dog"}},
        {"no observations", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MineLibrary::labels(image, FixedLabeler(c.observations)), c.expected) << c.what;
    EXPECT_TRUE(MineLibrary::labels(image, *Labeler::none()).isEmpty());
}
