/*
 * Checks how a record is decoded from JSON, encoded again, compared and hashed. The tests start
 * from one minimal record with just the required keys and change it a little at a time. Decoding
 * is tried on a parsed value, on raw bytes and on a Qt object, and a record that breaks a rule has
 * to give no value instead of a partly filled one.
 */
#include "Search/Meme.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Parses anew on each call, so a caller may edit or erase keys without affecting the others.
json minimal()
{
    return json::parse(R"({
        "id": "m1", "template": "Grumpy Cat", "ocr_text": "NO", "description": "a cat",
        "emotions": ["annoyed"], "use_cases": [], "keywords": ["cat", "memes"],
        "thumb": "thumbs/m1.jpg", "full": "images/m1.png",
        "width": 640, "height": 480, "bytes": 12345
    })");
}

} // namespace

TEST(Meme, RequiredKeysOnlyRoundTrip)
{
    const auto m = Meme::decode(minimal());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, "m1");
    EXPECT_EQ(m->template_, "Grumpy Cat");
    EXPECT_EQ(m->keywords, QStringList({"cat", "memes"}));
    EXPECT_TRUE(m->use_cases.isEmpty());
    EXPECT_EQ(m->bytes, 12345);
    // Absent optionals hold no value at all; they are not filled with zero or an empty text.
    EXPECT_FALSE(m->popularity || m->collection_id || m->character || m->actions || m->order || m->blur);

    const json out = m->encode();
    // The comparison is exact, so an absent optional written out as null would fail it.
    EXPECT_EQ(out, minimal()); // the twelve keys, nothing more
    EXPECT_EQ(Meme::decode(m->encodeBytes()), m);
}

TEST(Meme, AllFieldsRoundTripThroughBytesAndQtObject)
{
    json j = minimal();
    // Too large for 32 bits, so it shows that the number keeps its full width on each route.
    j["popularity"] = 9000000000LL;
    j["collection_id"] = "cats";
    j["character"] = "Ünïcødé 猫";
    j["actions"] = {"wave", "nod"};
    j["order"] = -3;
    j["blur"] = "iVBORw0KGgo=";
    const auto m = Meme::decode(j);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m->popularity, 9000000000LL);
    EXPECT_EQ(*m->character, QString::fromUtf8("Ünïcødé 猫"));
    EXPECT_EQ(*m->order, -3);
    EXPECT_EQ(Meme::decode(m->encodeBytes()), m);
    // Goes through Qt's own JSON parser, so the Qt object has to yield the same record as the
    // bytes, including the large number and the non-ASCII text.
    EXPECT_EQ(Meme::decode(QJsonDocument::fromJson(m->encodeBytes()).object()), m);
}

TEST(Meme, DecodingIsStrict)
{
    struct Case {
        const char *what;
        std::function<void(json &)> edit;
        bool decodes;
    };
    // Null means absent for an optional key but is an error for a required one. Integers may be
    // written as 640.0 but not as 1.5, and must fit a signed 64-bit value: 9223372036854775807
    // passes and one more fails. Keys are case-sensitive, and one wrong element spoils a whole
    // list.
    const Case cases[] = {
        {"null popularity is absent", [](json &j) { j["popularity"] = nullptr; }, true},
        {"null optional text is absent", [](json &j) { j["blur"] = nullptr; }, true},
        {"extra key ignored", [](json &j) { j["rating"] = "x"; }, true},
        {"whole float width", [](json &j) { j["width"] = 640.0; }, true},
        {"negative integer", [](json &j) { j["height"] = -1; }, true},
        {"largest int64", [](json &j) { j["bytes"] = 9223372036854775807LL; }, true},
        {"popularity as string", [](json &j) { j["popularity"] = "5"; }, false},
        {"width one and a half", [](json &j) { j["width"] = 1.5; }, false},
        {"missing bytes", [](json &j) { j.erase("bytes"); }, false},
        {"missing thumb", [](json &j) { j.erase("thumb"); }, false},
        {"null id", [](json &j) { j["id"] = nullptr; }, false},
        {"id as number", [](json &j) { j["id"] = 1; }, false},
        {"keywords not a list", [](json &j) { j["keywords"] = "cat"; }, false},
        {"list with a number", [](json &j) { j["emotions"] = {"x", 2}; }, false},
        {"width beyond int64", [](json &j) { j["width"] = 9223372036854775808ULL; }, false},
        {"float beyond int64", [](json &j) { j["width"] = 1e19; }, false},
        {"boolean integer", [](json &j) { j["height"] = true; }, false},
        {"order as float fraction", [](json &j) { j["order"] = 0.5; }, false},
        {"actions with null element", [](json &j) { j["actions"] = {"a", nullptr}; }, false},
        {"collection_id as list", [](json &j) { j["collection_id"] = json::array(); }, false},
        {"key case differs", [](json &j) { j["Bytes"] = j["bytes"]; j.erase("bytes"); }, false},
    };
    for (const Case &c : cases) {
        json j = minimal();
        c.edit(j);
        EXPECT_EQ(Meme::decode(j).has_value(), c.decodes) << c.what;
        // Repeats the case from serialised text, so the two ways in cannot drift apart in
        // strictness.
        EXPECT_EQ(Meme::decode(QByteArray::fromStdString(j.dump())).has_value(), c.decodes) << c.what;
    }
}

TEST(Meme, UndecodableBytesGiveNothing)
{
    // Covers broken syntax, valid JSON that is not an object, and a byte that is not valid UTF-8.
    // None of them may escape as an exception, since the test does not catch one.
    for (const char *bytes : {"", "{", "[]", "null", "42", "\"m1\"", "{\"id\":\"\xff\"}", "[{\"id\":1}]"})
        EXPECT_FALSE(Meme::decode(QByteArray(bytes))) << bytes;
    // A list is refused even when its single element would decode by itself.
    EXPECT_FALSE(Meme::decode(json::array({minimal()})));
}

TEST(Meme, EqualityAndHashCoverEveryField)
{
    const Meme base = *Meme::decode(minimal());
    // One edit for each of the eighteen fields, so a new field needs a line here too. The
    // optionals are set to zero or empty values, which must still differ from being absent.
    std::vector<std::function<void(Meme &)>> edits = {
        [](Meme &m) { m.id += "x"; },          [](Meme &m) { m.template_ += "x"; },
        [](Meme &m) { m.ocr_text += "x"; },    [](Meme &m) { m.description += "x"; },
        [](Meme &m) { m.emotions << "x"; },    [](Meme &m) { m.use_cases << "x"; },
        [](Meme &m) { m.keywords[1] = "x"; },  [](Meme &m) { m.thumb += "x"; },
        [](Meme &m) { m.full += "x"; },        [](Meme &m) { m.width++; },
        [](Meme &m) { m.height++; },           [](Meme &m) { m.bytes++; },
        [](Meme &m) { m.popularity = 0; },     [](Meme &m) { m.collection_id = ""; },
        [](Meme &m) { m.character = ""; },     [](Meme &m) { m.actions = QStringList(); },
        [](Meme &m) { m.order = 0; },          [](Meme &m) { m.blur = ""; },
    };
    QSet<size_t> hashes{qHash(base)};
    for (size_t i = 0; i < edits.size(); ++i) {
        Meme changed = base;
        edits[i](changed);
        EXPECT_NE(changed, base) << "field " << i;
        hashes.insert(qHash(changed));
    }
    // A free hash may collide now and then, but not across most single-field edits.
    EXPECT_GT(hashes.size(), qsizetype(edits.size()) - 2);
    Meme copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(qHash(copy), qHash(base));
    EXPECT_EQ(std::hash<Meme>()(copy), std::hash<Meme>()(base));

    // An empty list is not an absent one, nor a list of one empty text.
    Meme a = base, b = base;
    a.actions = QStringList();
    b.actions = QStringList{""};
    EXPECT_NE(a, b);
}

TEST(Meme, IsPNG)
{
    // Only the last suffix of the file name counts, in either case. "images/cat.png.jpg" is
    // therefore not a PNG, nor is a file without a suffix inside a directory named "images.png".
    const std::pair<const char *, bool> cases[] = {
        {"images/cat.PNG", true},
        {"file:///Users/a/Mine/g_1/full.png", true},
        {"images/cat.png.jpg", false},
        {"images/cat", false},
        {"images/cat.jpeg", false},
        {"images.png/cat", false},
        {"", false},
    };
    for (const auto &[full, png] : cases) {
        Meme m;
        m.full = full;
        EXPECT_EQ(m.isPNG(), png) << full;
    }
}
