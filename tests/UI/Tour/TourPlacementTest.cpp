/*
 * Checks the geometry that centres a tour card, given its height, an optional hole and the layer's
 * size. A table of cases runs through TourLayer::cardCenter without building a layer.
 */
#include "UI/Tour/TourLayer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TourStep stepOfHeight(double height)
{
    TourStep step;
    step.height = height;
    return step;
}

}

TEST(TourPlacement, BelowThenAboveThenOverTheHoleAndClearOfTheSides)
{
    struct Case
    {
        const char *what;
        double height;
        std::optional<QRectF> hole;
        QSizeF size;
        QPointF centre;
    };
    // Below means hole bottom + 14 + half the card, so a hole ending at 58 gives 58 + 14 + 85. An
    // exact fit is refused: 346 + 14 + 100 reaches 460, and 114 - 14 - 100 reaches 0. x stays 177
    // from either side, hence 680 - 177 = 503.
    const Case cases[] = {
        {"no hole: centred", 260, std::nullopt, {680, 460}, {340, 230}},
        {"search row: below", 170, QRectF(12, 18, 656, 40), {680, 460}, {340, 58 + 14 + 85}},
        {"hole at the left: x raised", 170, QRectF(0, 100, 40, 20), {680, 460}, {177, 120 + 14 + 85}},
        {"hole at the right: x lowered", 170, QRectF(640, 100, 40, 20), {680, 460}, {503, 120 + 14 + 85}},
        {"low hole: above", 170, QRectF(100, 380, 200, 40), {680, 460}, {200, 380 - 14 - 85}},
        {"the grid: neither, across on its middle", 250, QRectF(-6, 96, 692, 320), {680, 460}, {340, 256}},
        {"narrow layer: the right side wins", 170, QRectF(0, 10, 20, 20), {300, 460}, {123, 30 + 14 + 85}},
        {"touching the bottom exactly: above", 100, QRectF(300, 200, 40, 146), {680, 460}, {320, 200 - 14 - 50}},
        {"touching the top exactly too: over", 100, QRectF(300, 114, 40, 232), {680, 460}, {340, 230}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TourLayer::cardCenter(stepOfHeight(c.height), c.hole, c.size), c.centre) << c.what;
}

