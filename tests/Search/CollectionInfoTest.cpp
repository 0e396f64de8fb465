/*
 * Decodes a collection from JSON, encodes it back and compares, then checks that wrongly typed
 * fields are refused and that hashing agrees with equality.
 */
#include "Search/CollectionInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(CollectionInfo, DecodeEncodeAndEquality)
{
    const auto object = nlohmann::json::parse(R"({"id":"c","name":"N","name_en":"E","theme":"fun","keywords":["a"],
        "cover":"s","count":3,"owner":"me","source":"import"})");
    const auto info = CollectionInfo::decode(object);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->theme, QString("fun"));
    EXPECT_EQ(CollectionInfo::decode(info->encode()), info);

    auto untouched = *info;
    untouched.theme.reset();
    // An absent theme is left out of the JSON altogether, not written as null.
    EXPECT_FALSE(untouched.encode().contains("theme"));
    EXPECT_NE(untouched, *info);

    for (const char *bad : {R"("count":1.5)", R"("count":"3")", R"("theme":3)", R"("keywords":[1])"}) {
        auto broken = object;
        const auto patch = nlohmann::json::parse(std::string("{") + bad + "}");
        // Each patch replaces one valid field, so that field alone causes the refusal.
        broken.update(patch);
        EXPECT_FALSE(CollectionInfo::decode(broken)) << bad;
    }
}

TEST(CollectionInfo, HashFollowsEquality)
{
    const CollectionInfo a{"c", "N", "E", std::nullopt, {"k"}, "s", 1, "me", "import"};
    CollectionInfo b = a;
    EXPECT_EQ(qHash(a), qHash(b));
    // A present but empty theme still differs from an absent one.
    b.theme = QString();
    EXPECT_NE(a, b);
}
