/*
 * Builds small indexes from hand-made collections and stickers and checks what searches and
 * lookups return, and in which order. Collection search ranks name matches ahead of collections
 * found through their stickers' text; sticker search works inside one collection and ranks by the
 * field that matched. Further tests cover lookups by id, decoding from JSON and a sort order that
 * does not depend on the process locale. The helpers reduce results to names or ids so that a
 * whole ordering is compared at once.
 */
#include "Search/CollectionIndex.h"

#include <gtest/gtest.h>

namespace {

CollectionInfo collection(const QString &id, const QString &name, QStringList keywords = {})
{
    // The one name fills both name fields. The stored count stays 0 even for collections given
    // stickers, so a ranking by sticker count has to come from the sticker list itself.
    return {id, name, name, std::nullopt, keywords, QString(), 0, QStringLiteral("admin"), QStringLiteral("server")};
}

// The searchable fields of a sticker, all but the first with defaults, so a row can fill them by
// position: {"cat"} sets only the OCR text, {"", {}, {"cat"}} only the keywords.
struct StickerText
{
    QString ocr;
    QStringList emotions = {};
    QStringList keywords = {};
    QStringList useCases = {};
    QString description = {};
    std::optional<QString> character = std::nullopt;
    std::optional<QStringList> actions = std::nullopt;
};

// Without an order the field stays absent, which the ranking treats as 0; without a collection id
// the sticker belongs to no collection.
Meme sticker(const QString &id, std::optional<QString> collectionID, const StickerText &text,
             std::optional<std::int64_t> order = std::nullopt)
{
    Meme m;
    m.id = id;
    m.ocr_text = text.ocr;
    m.emotions = text.emotions;
    m.keywords = text.keywords;
    m.use_cases = text.useCases;
    m.description = text.description;
    m.character = text.character;
    m.actions = text.actions;
    m.collection_id = collectionID;
    m.order = order;
    return m;
}

QStringList names(const QList<CollectionInfo> &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c.name;
    return out;
}

QStringList ids(const QList<Meme> &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m.id;
    return out;
}

}

TEST(CollectionIndex, CollectionSearchOrders)
{
    const QList<CollectionInfo> cols = {
        collection("c1", "cherry"),       collection("c2", "apple"),     collection("c3", "Banana"),
        collection("c4", "Zebra pie"),    collection("c5", "apple pie"), collection("c6", "Cute Cats"),
        collection("c7", "Cats at work"), collection("c8", "Dogs", {"cat"}),
    };
    // Query words match the beginnings of words. "cat" finds both stickers of Dogs and the one of
    // cherry, while "cats" no longer finds cherry, whose sticker has only "cat".
    const QList<Meme> stickers = {
        sticker("s1", "c8", {"cute cat on a dog"}),
        sticker("s2", "c8", {"cats everywhere"}),
        sticker("s3", "c1", {"cherry on a cat"}),
    };
    const CollectionIndex index(cols, stickers);

    const struct
    {
        QString query;
        QStringList expected;
    } rows[] = {
        // No tokens: every collection, by name, case-insensitively.
        {"", {"apple", "apple pie", "Banana", "Cats at work", "cherry", "Cute Cats", "Dogs", "Zebra pie"}},
        {"?!", {"apple", "apple pie", "Banana", "Cats at work", "cherry", "Cute Cats", "Dogs", "Zebra pie"}},
        // Equal name scores fall back to code-point order.
        {"pie", {"Zebra pie", "apple pie"}},
        // Prefix-only name matches score 0; then tag matches by sticker count
        // (Dogs: two stickers, cherry: one), after every name match.
        {"cat", {"Cats at work", "Cute Cats", "Dogs", "cherry"}},
        {"cats", {"Cats at work", "Cute Cats", "Dogs"}},
        // Cute Cats by name (score 2); Cats at work fails the name test and has
        // no stickers; Dogs' first sticker holds both words.
        {"cute cats", {"Cute Cats"}},
        {"cute cat", {"Cute Cats", "Dogs"}},
        // Words met only by different stickers do not list a collection.
        {"everywhere dog", {}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(names(index.search(row.query)), row.expected) << row.query.toStdString();
}

TEST(CollectionIndex, NameMatchBeatsManyStickersAndKeywordsAloneAreNotEnough)
{
    // Twenty matching stickers stand against a name match with no sticker at all, so a ranking by
    // count alone would put Misc first.
    QList<Meme> stickers;
    for (int i = 0; i < 20; ++i)
        stickers << sticker(QString("t%1").arg(i), "tags", {"party time"});
    const CollectionIndex index({collection("tags", "Misc"), collection("named", "Party"),
                                 collection("kw", "Other", {"party", "angry"})},
                                stickers);
    EXPECT_EQ(names(index.search("party")), QStringList({"Party", "Misc"}));
    // "Other" passes the pre-check by its keywords but has no sticker.
    EXPECT_EQ(names(index.search("angry")), QStringList());
}

TEST(CollectionIndex, StickerSearchWeightsAndOrder)
{
    // Most rows put the matching word in a single field, so the position in the result shows that
    // field's weight. "emo" matches through its action "catwalk", not its emotion, and "both"
    // matches in two fields to show that weights are not added up.
    const QList<Meme> stickers = {
        sticker("desc", "c", {"", {}, {}, {}, "a cat sleeps"}, 0),
        sticker("ocr", "c", {"cat"}, 5),
        sticker("emo", "c", {"", {"happy"}, {}, {}, "", std::nullopt, QStringList{"catwalk"}}, 2),
        sticker("kw", "c", {"", {}, {"cat"}}, 1),
        sticker("kw-early", "c", {"", {}, {"cat"}}, std::nullopt),
        sticker("use", "c", {"", {}, {}, {"catching up"}}, 0),
        sticker("char", "c", {"", {}, {}, {}, "", QString("Catbert")}, -1),
        sticker("none", "c", {"dog"}, 0),
        sticker("both", "c", {"cat", {}, {"cat"}}, 9),
    };
    const CollectionInfo c = collection("c", "C");
    const CollectionIndex index({c}, stickers);

    const struct
    {
        QString query;
        QStringList expected;
    } rows[] = {
        // ocr 5 (ocr+keywords still 5, lower order first), emotions/actions 4,
        // keywords 3 (absent order = 0 before 1), use_cases 2, character and
        // description 1 (by order).
        {"cat", {"ocr", "both", "emo", "kw-early", "kw", "use", "char", "desc"}},
        {"cat cat", {"ocr", "both", "emo", "kw-early", "kw", "use", "char", "desc"}},
        {"CAT sleeps", {"desc"}},
        // No tokens: all, by order.
        {"", {"char", "desc", "kw-early", "use", "none", "kw", "emo", "ocr", "both"}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(ids(index.search(c, row.query)), row.expected) << row.query.toStdString();
    // Listing a collection must agree with the empty query, whose row is the fourth; a row added
    // before it shifts this index. Stickers of equal order keep their input order: desc, kw-early,
    // use and none all count as 0.
    EXPECT_EQ(ids(index.stickers(c)), rows[3].expected);
    EXPECT_TRUE(index.stickers(collection("missing", "M")).isEmpty());
}

TEST(CollectionIndex, LookupsByID)
{
    // Two stickers share an id. The later one wins the lookup by id, yet each collection still
    // lists its own.
    Meme first = sticker("dup", "a", {"first"});
    Meme second = sticker("dup", "b", {"second"});
    Meme loose = sticker("loose", std::nullopt, {"loose cat"});
    const CollectionIndex index({collection("a", "A"), collection("b", "B")}, {first, second, loose});
    ASSERT_TRUE(index.sticker("dup"));
    EXPECT_EQ(*index.sticker("dup"), second);
    EXPECT_EQ(ids(index.stickers(collection("a", "A"))), QStringList({"dup"}));
    EXPECT_EQ(ids(index.stickers(collection("b", "B"))), QStringList({"dup"}));
    EXPECT_EQ(*index.sticker("loose"), loose);
    // A sticker outside any collection can be found by its id, but a collection search has nothing
    // to list for it.
    EXPECT_TRUE(index.search("loose").isEmpty());
    EXPECT_FALSE(index.sticker("nothing"));
}

TEST(CollectionIndex, FromJSON)
{
    // The unknown "extra" key must be ignored, and a null theme must decode as an absent one.
    const QByteArray collections = R"([{"id":"c","name":"Cats","name_en":"Cats","theme":null,"keywords":["pet"],
        "cover":"s","count":1,"owner":"admin","source":"server","extra":1}])";
    const QByteArray stickers = R"([{"id":"s","template":"t","ocr_text":"meow","description":"","emotions":[],
        "use_cases":[],"keywords":[],"thumb":"t.png","full":"f.png","width":1,"height":1,"bytes":1,
        "collection_id":"c"}])";
    const auto index = CollectionIndex::fromJSON(collections, stickers);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->collections().size(), 1);
    EXPECT_FALSE(index->collections()[0].theme);
    EXPECT_EQ(ids(index->search(index->collections()[0], "meo")), QStringList({"s"}));

    // An empty collection list is refused although it is valid JSON, and so is a sticker document
    // that is not an array.
    EXPECT_FALSE(CollectionIndex::fromJSON("[]", stickers));
    EXPECT_FALSE(CollectionIndex::fromJSON(collections, "{}"));
    // One bad element fails its file.
    EXPECT_FALSE(CollectionIndex::fromJSON(collections, "[" + stickers.mid(1, stickers.size() - 2) + ",{\"id\":1}]"));
    const QByteArray noCount = R"([{"id":"c","name":"C","name_en":"C","keywords":[],"cover":"s","owner":"","source":""}])";
    EXPECT_FALSE(CollectionIndex::fromJSON(noCount, stickers));
    // A server sticker naming a local file is refused where it is decoded.
    for (const char *local : {"file:///etc/passwd", "FILE:/home/u/x.png", " file://x"}) {
        QByteArray bad = stickers;
        bad.replace("\"full\":\"f.png\"", QByteArray("\"full\":\"") + local + "\"");
        // If the replacement found nothing, the JSON would still be the valid original and the
        // next check would say nothing about local files.
        ASSERT_NE(bad, stickers);
        EXPECT_FALSE(CollectionIndex::fromJSON(collections, bad)) << local;
    }
}

TEST(CollectionIndex, EmptyQueryListsByNameWhateverTheProcessLocale)
{
    const CollectionIndex index({collection("a", "Zoo"), collection("b", QString::fromUtf8("émotions")),
                                 collection("c", "Emoji"), collection("d", "zebra"), collection("e", "Ecole")},
                                {});
    // Plain code-point order would put Zoo before zebra and émotions last. Here case is ignored
    // and é sorts with e, so émotions follows Emoji.
    const QStringList expected = {"Ecole", "Emoji", QString::fromUtf8("émotions"), "zebra", "Zoo"};
    const QLocale before;
    for (const QLocale &locale : {QLocale(QLocale::C), QLocale(QLocale::Swedish, QLocale::Sweden)}) {
        QLocale::setDefault(locale);
        EXPECT_EQ(names(index.search("")), expected) << locale.name().toStdString();
    }
    // The default locale is shared by the whole process, so leaving Swedish set would affect later
    // tests.
    QLocale::setDefault(before);
}
