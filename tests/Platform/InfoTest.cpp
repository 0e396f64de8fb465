/*
 * Checks lookups of built-in keys, and a test override that can be set and withdrawn.
 */
#include "Platform/Info.h"

#include <gtest/gtest.h>

TEST(Info, CompiledInKeysAndProjectVersion)
{
    EXPECT_EQ(Info::value(QStringLiteral("CFBundleShortVersionString")).toString(), QStringLiteral(QUODLIN_VERSION));
    EXPECT_EQ(Info::value(QStringLiteral("CFBundleIdentifier")).toString(), QStringLiteral("app.quodlin.Quodlin"));
    EXPECT_TRUE(Info::value(QStringLiteral("NoSuchKey")).isUndefined());

    Info::setForTesting(QJsonObject{{QStringLiteral("MemeDebug"), true}});
    EXPECT_EQ(Info::value(QStringLiteral("MemeDebug")), QJsonValue(true));
    // Passing nullopt drops the override, which would otherwise remain visible to later lookups in
    // this process.
    Info::setForTesting(std::nullopt);
    EXPECT_TRUE(Info::value(QStringLiteral("MemeDebug")).isUndefined());
}
