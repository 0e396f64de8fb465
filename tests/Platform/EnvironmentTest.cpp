/*
 * Checks that variables are read from a snapshot, that empty differs from absent, and that a test
 * can swap the whole set.
 */
#include "Platform/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Environment, IsASnapshotWithPresentButEmptyVariables)
{
    // Must be set before the first read in the process, or the snapshot would miss it.
    setenv("QUODLIN_TEST_EMPTY", "", 1);
    ASSERT_TRUE(Environment::value(QStringLiteral("HOME")).has_value()); // snapshot taken here
    setenv("QUODLIN_TEST_LATE", "x", 1);
    EXPECT_EQ(Environment::value(QStringLiteral("QUODLIN_TEST_EMPTY")), QString());
    EXPECT_EQ(Environment::value(QStringLiteral("QUODLIN_TEST_LATE")), std::nullopt);
    EXPECT_EQ(Environment::value(QStringLiteral("QUODLIN_TEST_NEVER")), std::nullopt);

    Environment::setForTesting(QHash<QString, QString>{{QStringLiteral("A"), QStringLiteral("1")}});
    EXPECT_EQ(Environment::value(QStringLiteral("A")), QStringLiteral("1"));
    // The test set replaces the real variables instead of adding to them.
    EXPECT_EQ(Environment::value(QStringLiteral("HOME")), std::nullopt);
    Environment::setForTesting(std::nullopt);
    EXPECT_TRUE(Environment::value(QStringLiteral("HOME")).has_value());
}
