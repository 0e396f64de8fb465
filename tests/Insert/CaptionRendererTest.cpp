/*
 * Renders captions onto a plain grey image and judges the result by the pixels that no longer have
 * that grey. Most positions follow from the image height: at 300 pixels the margin is 0.02 * 300 =
 * 6 and each caption band 0.3 * 300 = 90. The remaining tests cover scaling, the fitted font size,
 * JPEG output and coloured emoji.
 */
#include "Insert/CaptionRenderer.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRawFont>
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// This grey counts neither as white nor as black in the tests below, so untouched background never
// adds to a pixel count.
QImage grey(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    return image;
}

// The rectangle of pixels that differ from the plain grey source.
QRect changed(const QImage &image)
{
    // Starts as a null rectangle, which a union simply replaces with the other one. It stays null
    // when no pixel changed, and callers test for that.
    QRect box;
    const QRgb plain = QColor(128, 128, 128).rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != plain)
                box |= QRect(x, y, 1, 1);
    return box;
}

// QRect's bottom() and right() are the last row and column inside it, hence the <= in both loops.
// The area must lie within the image.
int countPixels(const QImage &image, const QRect &area, bool (*test)(QColor))
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(QColor(image.pixel(x, y))) ? 1 : 0;
    return n;
}

bool isWhite(QColor c) { return c.red() > 245 && c.green() > 245 && c.blue() > 245; }
bool isBlack(QColor c) { return c.red() < 15 && c.green() < 15 && c.blue() < 15; }

}

TEST(CaptionRenderer, ScalesDownToTheLongestSideButNeverUp)
{
    struct Case { QSize in; std::optional<int> maxSide; QSize out; };
    // The shorter side is cut, not rounded: 1000 * 560 / 3000 = 186.67 becomes 186. It also never
    // falls below one pixel: 1 * 560 / 3000 would be 0. Without a longest side the size stays as
    // it is.
    const Case cases[] = {
        {{2000, 1000}, 560, {560, 280}},
        {{400, 300}, 560, {400, 300}},
        {{3000, 1}, 560, {560, 1}},
        {{1000, 3000}, 560, {186, 560}},
        {{123, 45}, std::nullopt, {123, 45}},
    };
    for (const Case &c : cases) {
        const auto out = CaptionRenderer::render(grey(c.in.width(), c.in.height()), "top", "bottom", c.maxSide);
        ASSERT_TRUE(out) << c.in.width() << "x" << c.in.height();
        EXPECT_EQ(out->size(), c.out) << c.in.width() << "x" << c.in.height();
    }
    EXPECT_FALSE(CaptionRenderer::render(QImage(), "a", "b"));
}

TEST(CaptionRenderer, BlankLinesDrawNothing)
{
    const auto both = CaptionRenderer::render(grey(300, 200), "", "  \t\n ");
    ASSERT_TRUE(both);
    EXPECT_TRUE(changed(*both).isNull());

    const auto bottomOnly = CaptionRenderer::render(grey(300, 200), "   ", "hi");
    ASSERT_TRUE(bottomOnly);
    const QRect box = changed(*bottomOnly);
    ASSERT_FALSE(box.isNull());
    EXPECT_GE(box.top(), 100); // only the lower half changed
}

TEST(CaptionRenderer, WhiteLettersWithABlackOutlineInTheirBands)
{
    const auto out = CaptionRenderer::render(grey(400, 300), "top", "bottom");
    ASSERT_TRUE(out);
    // Margin and band together take 96 rows: 0 to 95 at the top and 204 to 299 at the bottom.
    const QRect topBand(0, 0, 400, 6 + 90), bottomBand(0, 300 - 6 - 90, 400, 96);
    EXPECT_GT(countPixels(*out, topBand, isWhite), 50);
    EXPECT_GT(countPixels(*out, topBand, isBlack), 50);
    EXPECT_GT(countPixels(*out, bottomBand, isWhite), 50);
    EXPECT_GT(countPixels(*out, bottomBand, isBlack), 50);

    // Top-aligned and bottom-aligned: the ink starts near the edges.
    const auto topOnly = CaptionRenderer::render(grey(400, 300), "top", "");
    const QRect t = changed(*topOnly);
    EXPECT_LT(t.top(), 6 + 12);
    EXPECT_LT(t.bottom(), 150);
    const auto bottomOnly = CaptionRenderer::render(grey(400, 300), "", "bottom");
    const QRect b = changed(*bottomOnly);
    EXPECT_GT(b.bottom(), 300 - 6 - 20); // the line box keeps room for descenders
    EXPECT_GT(b.top(), 150);
}

// Each line is set in a box two pixels taller than the text and drawn from the
// box's upper edge, so both captions sit two pixels higher than their bands'
// edges alone would put them.
TEST(CaptionRenderer, LinesSitTwoPixelsAboveTheirBandEdges)
{
    const int w = 400, h = 300;
    const double band = 0.3 * h, size = 0.62 * band;
    // The expected positions below are worked out for the starting size of 0.62 * 90 = 55.8, so
    // the letter must fit without shrinking.
    ASSERT_DOUBLE_EQ(CaptionRenderer::fittedSize("H", QSizeF(0.94 * w, band)), size);
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 2835 dots per metre are 72 dots per inch, where one point is one pixel. The metrics then do
    // not depend on the screen.
    device.setDotsPerMeterX(2835);
    device.setDotsPerMeterY(2835);
    const QFont font = CaptionRenderer::font(size);
    const QFontMetricsF metrics(font, &device);
    QRawFont raw = QRawFont::fromFont(font);
    raw.setPixelSize(size);
    const QRectF ink = raw.pathForGlyph(raw.glyphIndexesForString("H").first()).boundingRect(); // around the baseline
    // The outline is centred on the letter's edge, so half its width reaches beyond the ink: 0.03
    // * 55.8 is about 1.7 pixels.
    const double halfStroke = 0.03 * size;

    const double topBaseline = 0.02 * h - 2 + metrics.ascent();
    const QRect t = changed(*CaptionRenderer::render(grey(w, h), "h", ""));
    // ink.top() is negative, as the letter stands above its baseline. The caption is given as "h"
    // but measured as "H", because the renderer draws capitals.
    EXPECT_NEAR(t.top(), topBaseline + ink.top() - halfStroke, 1.0);

    const double bottomBaseline = h - 0.02 * h - metrics.height() - 2 + metrics.ascent();
    const QRect b = changed(*CaptionRenderer::render(grey(w, h), "", "h"));
    // bottom() is the last changed row, while the expected value is the edge below it, hence the +
    // 1.
    EXPECT_NEAR(b.bottom() + 1, bottomBaseline + ink.bottom() + halfStroke, 1.0);
}

TEST(CaptionRenderer, UpperCasesAndIgnoresSurroundingBlanks)
{
    const auto plain = CaptionRenderer::render(grey(300, 200), "HELLO", "WORLD");
    const auto mixed = CaptionRenderer::render(grey(300, 200), "  hello\t", "WoRlD  ");
    ASSERT_TRUE(plain && mixed);
    EXPECT_EQ(*plain, *mixed);

    // Centred: the ink is balanced around the middle.
    const QRect box = changed(*CaptionRenderer::render(grey(300, 200), "  hi ", ""));
    EXPECT_NEAR(box.center().x(), 150, 3);
}

TEST(CaptionRenderer, FitsByShrinkingInStepsOfTwo)
{
    // An image 100 high: band 30, starting size 18.6, which a short word fits.
    EXPECT_DOUBLE_EQ(CaptionRenderer::fittedSize("OK", QSizeF(94, 30)), 0.62 * 30);
    // 60 high: 11.16 is already below 12, so no fitting at all.
    EXPECT_DOUBLE_EQ(CaptionRenderer::fittedSize(QString(200, 'W'), QSizeF(56, 18)), 0.62 * 18);

    const QString longLine = "WHEN YOU FINALLY FIX THE BUG AND THREE NEW ONES APPEAR OUT OF NOWHERE";
    const double start = 0.62 * 90;
    const double size = CaptionRenderer::fittedSize(longLine, QSizeF(376, 90));
    EXPECT_LT(size, start);
    // The size goes down two at a time, so the distance from the starting size must be a whole
    // number of steps.
    const double steps = (start - size) / 2;
    EXPECT_NEAR(steps, std::round(steps), 1e-9);

    // Wrapped onto several lines and kept inside the upper band.
    const QRect box = changed(*CaptionRenderer::render(grey(400, 300), longLine, ""));
    // Three pixels of slack below the band leave room for the outline.
    EXPECT_LT(box.bottom(), 6 + 90 + 3);
    EXPECT_LT(box.left(), 60);
    EXPECT_GT(box.right(), 340);
}

TEST(CaptionRenderer, JpegFlattensTransparencyOntoWhite)
{
    QImage clear(32, 32, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    const auto bytes = CaptionRenderer::jpegData(clear, 0.85);
    ASSERT_TRUE(bytes);
    // FF D8 is the marker that opens a JPEG stream.
    EXPECT_TRUE(bytes->startsWith("\xFF\xD8"));
    const QImage decoded = QImage::fromData(*bytes, "JPEG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(32, 32));
    EXPECT_EQ(countPixels(decoded, decoded.rect(), isWhite), 32 * 32);

    EXPECT_FALSE(CaptionRenderer::jpegData(QImage(), 0.85));
}

TEST(CaptionRenderer, EmojiComeOutInColour)
{
    // One the text font lacks, one it has in monochrome, and one beside letters.
    for (const QString &line : {QStringLiteral("🎉"), QStringLiteral("😂"), QStringLiteral("OK 🎉")}) {
        SCOPED_TRACE(line.toStdString());
        const auto out = CaptionRenderer::render(grey(400, 300), line, "");
        ASSERT_TRUE(out);
        // White letters, their black outline and the grey background have little or no saturation,
        // so what is counted here comes from the emoji's own colours.
        const int coloured = countPixels(*out, out->rect(), [](QColor c) {
            return c.saturation() > 120 && c.value() > 80;
        });
        EXPECT_GT(coloured, 50);
    }
}
