/*
 * Each string in the table goes through InternetDate::parse; an accepted one must come out of
 * InternetDate::text as the same instant in UTC and parse back to an equal value, while a refused
 * one gives an empty result.
 */
#include "Data/InternetDate.h"

#include <gtest/gtest.h>

TEST(InternetDate, ReadsOnlyWhatItCanWriteBack)
{
    struct Case
    {
        const char *text;
        const char *utc; // nullptr: refused
    };
    const Case cases[] = {
        {"2025-03-01T09:30:00Z", "2025-03-01T09:30:00Z"},
        {"2025-03-01T11:30:00+02:00", "2025-03-01T09:30:00Z"},
        {"9999-12-31T23:59:12Z", "9999-12-31T23:59:12Z"},
        {"9999-12-31T23:59:12-02:00", nullptr}, // year 10000 in UTC
        {"0001-01-01T00:30:00+01:00", nullptr},  // before year 1 in UTC
        {"2025-03-01T09:30:00Z\n", nullptr},
        {"2025-03-01T09:30:00.5Z", nullptr},
        {"2025-03-01T09:30:00", nullptr},
        {"2025-03-01", nullptr},
        {"2025-02-30T09:30:00Z", nullptr},
        {" 2025-03-01T09:30:00Z", nullptr},
    };
    for (const Case &c : cases) {
        const auto date = InternetDate::parse(QString::fromLatin1(c.text));
        if (!c.utc) {
            EXPECT_FALSE(date) << c.text;
            continue;
        }
        // ASSERT ends the test here, since the next line dereferences the optional.
        ASSERT_TRUE(date) << c.text;
        EXPECT_EQ(InternetDate::text(*date), QString::fromLatin1(c.utc));
        // Compares two optionals, so a text that fails to parse back counts as unequal.
        EXPECT_EQ(InternetDate::parse(InternetDate::text(*date)), date);
    }
}
