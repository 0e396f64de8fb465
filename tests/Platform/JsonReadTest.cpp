/*
 * Checks that typed reads from parsed JSON are strict: a value of another type gives nullopt
 * instead of being converted. The overloads taking a key treat an absent key and a null alike.
 */
#include "Platform/JsonRead.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

TEST(JsonRead, WholeNumbers)
{
    // The value counts, not the spelling: 1e3 parses as a float and gives 1000, while 2.5 has a
    // fraction and is refused. 9223372036854775807 is the largest that fits; one more is refused
    // instead of wrapping, as is 9.3e18.
    const struct
    {
        const char *text;
        std::optional<std::int64_t> expected;
    } rows[] = {
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {"2.0", 2},
        {"1e3", 1000},
        {"-0.0", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"9.3e18", std::nullopt},
        {"2.5", std::nullopt},
        {"\"3\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto &row : rows)
        EXPECT_EQ(JsonRead::integer(json::parse(row.text)), row.expected) << row.text;
}

TEST(JsonRead, TextsAndTextLists)
{
    // The raw string leaves the escape for the JSON parser to decode.
    EXPECT_EQ(JsonRead::text(json::parse(R"("caf\u00e9")")), QStringLiteral("café"));
    EXPECT_EQ(JsonRead::text(json::parse("3")), std::nullopt);
    EXPECT_EQ(JsonRead::text(json::parse("null")), std::nullopt);
    EXPECT_EQ(JsonRead::textList(json::parse(R"(["a",""])")), QStringList({"a", ""}));
    // An empty list is a value of its own, distinct from nullopt.
    EXPECT_EQ(JsonRead::textList(json::parse("[]")), QStringList());
    // One element that is not a text voids the whole list.
    EXPECT_EQ(JsonRead::textList(json::parse(R"(["a",null])")), std::nullopt);
    EXPECT_EQ(JsonRead::textList(json::parse(R"("a")")), std::nullopt);
}

TEST(JsonRead, ValuesUnderAKeyAreMissingWhenAbsentNullOrNotInAnObject)
{
    const json object = json::parse(R"({"n":2,"t":"x","l":["a"],"z":null})");
    EXPECT_EQ(JsonRead::integer(object, "n"), 2);
    EXPECT_EQ(JsonRead::text(object, "t"), QStringLiteral("x"));
    EXPECT_EQ(JsonRead::textList(object, "l"), QStringList({"a"}));
    EXPECT_EQ(JsonRead::text(object, "n"), std::nullopt); // the reading stays strict
    for (const char *key : {"z", "absent"}) {
        EXPECT_EQ(JsonRead::field(object, key), nullptr) << key;
        EXPECT_EQ(JsonRead::integer(object, key), std::nullopt) << key;
        EXPECT_EQ(JsonRead::text(object, key), std::nullopt) << key;
        EXPECT_EQ(JsonRead::textList(object, key), std::nullopt) << key;
    }
    // Looking up a key in something other than an object gives null instead of throwing, even for
    // a string equal to the key.
    for (const char *other : {"[2]", "\"n\"", "3", "null"})
        EXPECT_EQ(JsonRead::field(json::parse(other), "n"), nullptr) << other;
}
