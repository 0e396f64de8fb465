#include "App/Modes/Bench.h"

#include <gtest/gtest.h>

TEST(BenchTest, TimesKeepTheirDigitsAndRatiosComeFromUnroundedFigures)
{
    const struct
    {
        double ms;
        const char *text;
    } times[] = {{12.34, "12.3 ms"}, {1.0, "1.0 ms"}, {0.99996, "1.0 ms"}, {0.0421, "42.1 µs"}, {0.00004, "0.0 µs"}};
    for (const auto &time : times)
        EXPECT_EQ(Bench::duration(time.ms), QString::fromUtf8(time.text)) << time.ms;
    // Both under the tenth of a millisecond a rounded figure keeps.
    EXPECT_EQ(Bench::ratio(0.04, 0.03), "1.33x");
    EXPECT_EQ(Bench::ratio(0.04, 0.0), "-");
}
