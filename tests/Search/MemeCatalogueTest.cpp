/*
 * Builds catalogues from small lists of records and checks what they give back: the records
 * themselves, a lookup by id, and the positions sorted by id. A helper turns those positions into
 * ids through the catalogue, so an expected order can be written as a plain list.
 */
#include "Search/MemeCatalogue.h"

#include <gtest/gtest.h>

namespace {

// The catalogue keeps whatever a record holds; an id and a text tell them apart.
Meme record(const QString &id, const QString &text = {})
{
    Meme m;
    m.id = id;
    m.ocr_text = text;
    return m;
}

QStringList idsAt(const MemeCatalogue &catalogue, const QList<std::uint32_t> &positions)
{
    QStringList out;
    for (const std::uint32_t p : positions)
        out << catalogue.id(p);
    return out;
}

} // namespace

TEST(MemeCatalogue, GivesBackEveryRecordWholeAndFindsTheFirstOfARepeatedID)
{
    Meme full = record("m1", "WHEN IT WORKS");
    full.thumb = "thumbs/m1.jpg";
    full.full = "full/m1.png";
    full.width = 640;
    full.bytes = 1 << 20;
    full.emotions = {"joy", "relief"};
    full.keywords = {"deploy"};
    full.popularity = -3;
    full.collection_id = "c";
    full.character = "Ünïcode 😀";
    full.actions = QStringList{};
    full.order = 7;
    full.blur = "AAAA";
    // The two m1 records differ in text, so the lookup below shows which one wins. size() counts
    // all four, while byID() holds one position per distinct id.
    const QList<Meme> memes{full, record("m2", "second"), record("m1", "repeat"), record("m3")};
    const auto catalogue = MemeCatalogue::of(memes);

    EXPECT_EQ(catalogue->size(), 4);
    EXPECT_EQ(catalogue->memes(), memes);
    EXPECT_EQ(catalogue->find("m1"), full);
    EXPECT_EQ(catalogue->find("m3"), memes[3]);
    // "m" is a prefix of the stored ids and "m10" extends one, so a lookup that matched only part
    // of an id would fail here.
    EXPECT_FALSE(catalogue->find("m"));
    EXPECT_FALSE(catalogue->find("m10"));
    EXPECT_EQ(idsAt(*catalogue, catalogue->byID()), (QStringList{"m1", "m2", "m3"}));
    EXPECT_EQ(catalogue->byID().first(), 0u); // the first m1, not the repeat

    const auto empty = MemeCatalogue::of({});
    EXPECT_EQ(empty->size(), 0);
    EXPECT_FALSE(empty->find("m1"));
    EXPECT_TRUE(empty->byID().isEmpty());
}

TEST(MemeCatalogue, OrdersIDsByUnicodeScalarValue)
{
    // U+FF61 sorts before U+1F600 although its UTF-16 unit is the larger.
    const QStringList ids{QString::fromUtf8("😀"), QString::fromUtf8("｡"), "b", QString::fromUtf8("é"), "B", "a", "ab"};
    QList<Meme> memes;
    for (const QString &id : ids)
        memes << record(id);
    const auto catalogue = MemeCatalogue::of(memes);
    EXPECT_EQ(idsAt(*catalogue, catalogue->byID()),
              (QStringList{"B", "a", "ab", "b", QString::fromUtf8("é"), QString::fromUtf8("｡"), QString::fromUtf8("😀")}));
    // value_or supplies a Meme without an id on a miss, so a failed lookup shows up as a mismatch
    // and the loop goes on to the next id.
    for (const QString &id : ids)
        EXPECT_EQ(catalogue->find(id).value_or(Meme{}).id, id) << id.toStdString();
}
