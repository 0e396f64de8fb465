/*
 * Builds records whose blur field holds a 4 x 4 picture in Base64 and checks the enlarged image
 * made from them. The helpers paint the picture, pack its pixels and wrap them in a record; the
 * tests then look at colours, output sizes, refused input and caching. Images are cached by record
 * id, so a test that wants a fresh decode has to use an id not seen before.
 */
#include "Search/BlurPlaceholder.h"

#include "Search/Meme.h"

#include <QColor>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// A real 4 x 4 picture: red left half, blue right half, top row green.
QImage fourByFour(bool withAlpha, int alpha = 255)
{
    QImage img(4, 4, QImage::Format_RGBA8888);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The top row is tested first, so green wins over both halves there; red and blue fill
            // the three rows below.
            QColor c = y == 0 ? QColor(0, 200, 0) : x < 2 ? QColor(220, 10, 10) : QColor(10, 10, 220);
            c.setAlpha(withAlpha ? alpha : 255);
            img.setPixelColor(x, y, c);
        }
    return img;
}

// The record's `blur`: the raw pixel bytes, RGB or RGBA, in Base64.
QString blurOf(const QImage &img, bool withAlpha)
{
    // Pixels go row by row from the top left, 3 or 4 bytes each: 48 bytes for RGB, 64 for RGBA.
    // The length is what tells the two layouts apart.
    QByteArray raw;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const QColor c = img.pixelColor(x, y);
            raw.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
            if (withAlpha)
                raw.append(char(c.alpha()));
        }
    return QString::fromLatin1(raw.toBase64());
}

Meme record(const QString &id, std::optional<QString> blur, std::int64_t width = 100, std::int64_t height = 100)
{
    Meme m;
    m.id = id;
    m.blur = std::move(blur);
    m.width = width;
    m.height = height;
    return m;
}

QString uniqueID()
{
    // A repeated id could return an earlier test's cached image. The counter is a plain int, so
    // call this from one thread only; the threaded test builds its own ids.
    static int n = 0;
    return QStringLiteral("blur-test-%1").arg(++n);
}

}

TEST(BlurPlaceholder, DecodesRealPixelsSmoothly)
{
    const QImage source = fourByFour(false);
    const QImage out = BlurPlaceholder::image(record(uniqueID(), blurOf(source, false)));
    ASSERT_FALSE(out.isNull());
    ASSERT_EQ(out.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(out.pixelColor(x, y).alpha(), 255) << x << "," << y;
    // The corners keep their source colours; the middle of the bottom rows
    // blends red into blue.
    const QColor topLeft = out.pixelColor(0, 0), bottomLeft = out.pixelColor(0, 31), bottomRight = out.pixelColor(31, 31);
    EXPECT_GT(topLeft.green(), 150);
    EXPECT_LT(topLeft.red(), 60);
    EXPECT_GT(bottomLeft.red(), 180);
    EXPECT_GT(bottomRight.blue(), 180);
    // Each source pixel covers 8 output pixels. Column 16 lies at the seam between the red and
    // blue halves, and row 28 is inside the last source row, away from the green.
    const QColor middle = out.pixelColor(16, 28);
    EXPECT_GT(middle.red(), 40);
    EXPECT_GT(middle.blue(), 40);
    EXPECT_LT(middle.red(), 200);

    const QImage clear = BlurPlaceholder::image(record(uniqueID(), blurOf(fourByFour(true, 0), true)));
    ASSERT_FALSE(clear.isNull());
    EXPECT_EQ(clear.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(clear.pixelColor(16, 16).alpha(), 0);

    // Half transparency must survive the enlargement; the tolerance of 2 leaves room for rounding.
    const QImage translucent = BlurPlaceholder::image(record(uniqueID(), blurOf(fourByFour(true, 128), true)));
    EXPECT_NEAR(translucent.pixelColor(16, 16).alpha(), 128, 2);
}

TEST(BlurPlaceholder, OutputSizes)
{
    // The longer side becomes 32 and the shorter one is scaled and rounded down, but not below 8.
    // 600 x 599 gives 31.95, so 31; 4000 x 400 gives 3.2, raised to 8. A zero height yields a
    // square, a zero or negative width the narrowest image.
    const QString blur = blurOf(fourByFour(false), false);
    const struct
    {
        std::int64_t w, h;
        QSize expected;
    } rows[] = {
        {1000, 1000, {32, 32}}, {1600, 900, {32, 18}}, {900, 1600, {18, 32}}, {1200, 800, {32, 21}},
        {600, 599, {32, 31}},   {4000, 400, {32, 8}},  {500, 2000, {8, 32}},  {640, 0, {32, 32}},
        {0, 480, {8, 32}},      {-50, 100, {8, 32}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(BlurPlaceholder::image(record(uniqueID(), blur, row.w, row.h)).size(), row.expected)
            << row.w << "x" << row.h;
}

TEST(BlurPlaceholder, RefusesMalformedBlur)
{
    // 48 bytes encode to 64 characters with no padding, so this string can be cut in the middle;
    // 64 bytes need two equals signs, which the unpadded row leaves out.
    const QByteArray pixels(48, char(90));
    const QString good = QString::fromLatin1(pixels.toBase64());
    const QString unpadded = QString::fromLatin1(QByteArray(64, char(90)).toBase64(QByteArray::OmitTrailingEquals));
    const std::optional<QString> rows[] = {
        std::nullopt,
        QString("not base64!"),
        QString::fromLatin1(QByteArray(47, 'a').toBase64()),
        QString::fromLatin1(QByteArray(63, 'a').toBase64()),
        QString::fromLatin1(QByteArray(65, 'a').toBase64()),
        good.left(32) + "\n" + good.mid(32),
        " " + good,
        unpadded,
        QString(),
    };
    for (const auto &blur : rows)
        EXPECT_TRUE(BlurPlaceholder::image(record(uniqueID(), blur)).isNull()) << blur.value_or("(none)").toStdString();
    // The intact string is accepted, so the rows built from it fail for their added whitespace and
    // not for their pixel values.
    EXPECT_FALSE(BlurPlaceholder::image(record(uniqueID(), good)).isNull());
}

TEST(BlurPlaceholder, CachedPerIDAcrossThreads)
{
    const QString id = uniqueID();
    const QImage red = BlurPlaceholder::image(record(id, QString::fromLatin1(QByteArray(48, char(255)).toBase64())));
    ASSERT_FALSE(red.isNull());
    // Another record with the same id gets the first image while it is cached.
    const QImage again = BlurPlaceholder::image(record(id, QString::fromLatin1(QByteArray(64, char(0)).toBase64()), 10, 1));
    EXPECT_EQ(again, red);

    std::atomic<int> mismatches{0};
    std::vector<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(QThread::create([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread asks for its 50 ids four times, which mixes first decodes with
                // repeats. The grey level t * 40 marks the owner, so an image handed out under the
                // wrong thread's id shows up as a mismatch.
                const QString own = QStringLiteral("thread-%1-%2").arg(t).arg(i % 50);
                const QImage img = BlurPlaceholder::image(record(own, QString::fromLatin1(QByteArray(48, char(t * 40)).toBase64())));
                if (img.isNull() || img.pixelColor(5, 5).red() != t * 40)
                    ++mismatches;
            }
        }));
        threads.back()->start();
    }
    for (QThread *thread : threads) {
        // A QThread must have finished before it is deleted, and the threads still use the counter
        // on this stack frame until then.
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(mismatches, 0);
}
