/*
 * Tests the library of the user's own images on a real temporary folder. Adding an item creates a
 * folder named after an id computed from the image bytes, with a full image, a thumbnail and a
 * meta.json record, and listing reads those records back. The cases follow an item through adding,
 * updating, listing, searching, pasting and deleting, and then check that odd ids, links, failed
 * writes and a full disk change nothing they should not. Since the state is on disk, many checks
 * look at the files as well as at the returned values.
 */
#include "Data/MineLibrary.h"
#include "LibraryFixtures.h"
#include "Heic/Heic.h"
#include "support/Files.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Kind = MineLibrary::AddResult::Kind;

// An unreadable or missing file loads as a null image of size 0x0, so it fails the size
// comparison.
QSize pngSize(const QString &path)
{
    return QImage(path).size();
}

// The members depend on each other in this order: root is a path inside temp, and library is
// opened on root. "Mine" is not created here.
class MineLibraryTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString root = temp.filePath("Mine");
    MineLibrary library{root};

    // The failed check doesn't stop the test, so an empty item is returned instead of reading a
    // missing one.
    MineLibrary::Item addImage(const QByteArray &bytes, std::optional<QString> name = std::nullopt)
    {
        const auto result = library.add(ImportedItem::image(bytes, std::move(name)));
        EXPECT_EQ(result.kind, Kind::added);
        return result.item.value_or(MineLibrary::Item());
    }
};

} // namespace

TEST_F(MineLibraryTest, AddStoresTheFilesAndADuplicateGivesTheStoredItem)
{
    const QByteArray bytes = pngOf(400, 300);
    const auto first = library.add(ImportedItem::image(bytes, QStringLiteral("cat")));
    ASSERT_EQ(first.kind, Kind::added);
    const MineLibrary::Item item = *first.item;
    // The id depends on nothing but the bytes, which lets the tests work out an item's folder in
    // advance.
    EXPECT_EQ(item.id, MineLibrary::itemID(bytes));
    EXPECT_TRUE(MineLibrary::isItemID(item.id));
    EXPECT_EQ(item.kind, "image");
    EXPECT_EQ(item.width, 400);
    EXPECT_EQ(item.height, 300);
    EXPECT_FALSE(item.glyphID);

    const QString folder = root + "/" + item.id;
    // The full image may have up to 512 pixels on its longer side and the thumbnail up to 256. So
    // 400x300 is stored as it is, and its thumbnail is scaled by 0.64.
    EXPECT_EQ(pngSize(folder + "/full.png"), QSize(400, 300));
    EXPECT_EQ(pngSize(folder + "/thumb.png"), QSize(256, 192));
    EXPECT_FALSE(QFile::exists(folder + "/original.heic"));
    EXPECT_EQ(QUrl::fromLocalFile(folder + "/thumb.png"), library.thumbURL(item.id));
    EXPECT_EQ(QUrl::fromLocalFile(folder + "/full.png"), library.fullURL(item.id));

    // The returned item, the listed one and the duplicate's are one value
    // (the date too, kept to whole seconds).
    const auto again = library.add(ImportedItem::image(bytes, QStringLiteral("other")), QStringLiteral("T"), QStringLiteral("D"));
    // Equal bytes make a duplicate, whatever comes with them: the new name, title and description
    // are dropped and the stored item stays as it was.
    EXPECT_EQ(again, MineLibrary::AddResult::duplicate(item));
    EXPECT_EQ(library.list(), QList<MineLibrary::Item>{item});
    // The record keeps whole seconds. With milliseconds left in, the returned item would differ
    // from the one read back from disk.
    EXPECT_EQ(item.created.time().msec(), 0);

    // Another instance on the folder sees the same.
    MineLibrary other(root);
    EXPECT_EQ(other.list(), QList<MineLibrary::Item>{item});
}

TEST_F(MineLibraryTest, LargeImagesAreScaledAndBadBytesLeaveNothing)
{
    // The factor is 512/2048 for the full image and 256/2048 for the thumbnail. The recorded width
    // and height are those of the stored full image, not of the source.
    const MineLibrary::Item tall = addImage(pngOf(1024, 2048));
    EXPECT_EQ(pngSize(library.fullURL(tall.id).toLocalFile()), QSize(256, 512));
    EXPECT_EQ(pngSize(library.thumbURL(tall.id).toLocalFile()), QSize(128, 256));
    EXPECT_EQ(tall.width, 256);
    EXPECT_EQ(tall.height, 512);

    EXPECT_EQ(library.add(ImportedItem::image("no image here", std::nullopt)).kind, Kind::failed);
    EXPECT_EQ(library.add(ImportedItem::genmoji("glyph", QByteArray(), "x")).kind, Kind::failed);
    // The two failed adds must not leave a folder behind, not even an empty one.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{tall.id});
}

TEST_F(MineLibraryTest, AFailedWriteRemovesTheItemsFolder)
{
    const QByteArray bytes = pngOf(30, 30);
    const QString id = MineLibrary::itemID(bytes);
    // A folder in the way of "full.png" makes the write fail.
    ASSERT_TRUE(QDir().mkpath(root + "/" + id + "/full.png"));
    EXPECT_EQ(library.add(ImportedItem::image(bytes, std::nullopt)).kind, Kind::failed);
    // The clean-up removes the folder with everything in it, the obstacle included.
    EXPECT_FALSE(QFileInfo::exists(root + "/" + id));
}

TEST_F(MineLibraryTest, TitlesAndDescriptions)
{
    // "tiny" lies below the 0.2 limit, so it must show up in no title, description or tag.
    const QList<Labeler::Observation> dogAnimal = {{"dog", 0.9f}, {"animal", 0.5f}, {"tiny", 0.1f}};
    struct Case {
        const char *what;
        ImportedItem item;
        std::optional<QString> title;
        std::optional<QString> description;
        QList<Labeler::Observation> labels;
        QString expectedTitle;
        QString expectedDescription;
        QStringList expectedTags;
    };
    int n = 0;
    // The counter makes each picture one pixel wider than the last, so no two cases have the same
    // bytes.
    auto image = [&n](std::optional<QString> name) { return ImportedItem::image(pngOf(10 + n++, 10), std::move(name)); };
    // A title comes from the given one, then the name, then the labels, then "Untitled". "___"
    // turns into three spaces, which counts as a name, so the labels are not used, and trimming
    // then leaves an empty title. A given description wins even when empty; otherwise the labels
    // are joined.
    const Case cases[] = {
        {"name with _ and -", image("my_cat-photo"), {}, {}, {}, "my cat photo", "", {}},
        {"no name: the labels", image({}), {}, {}, dogAnimal, "dog, animal", "dog, animal", {"dog", "animal"}},
        {"no name, no labels", image({}), {}, {}, {}, "Untitled", "", {}},
        {"given title trimmed", image("x"), QStringLiteral("  Hello \n"), {}, {}, "Hello", "", {}},
        {"underscores only: empty, tested before trimming", image("___"), {}, {}, dogAnimal, "", "dog, animal", {"dog", "animal"}},
        {"given description untrimmed, also empty", image({}), {}, QStringLiteral(" d "), dogAnimal, "dog, animal", " d ", {"dog", "animal"}},
        {"empty given description", image("n"), {}, QStringLiteral(""), dogAnimal, "n", "", {"dog", "animal"}},
        {"a Genmoji keeps its own description and gets no labels",
         ImportedItem::genmoji("glyph-1", encoded(twoColourImage(40, 40), "tiff"), "smiling cat"), {}, {}, dogAnimal,
         "smiling cat", "smiling cat", {}},
    };
    for (const Case &c : cases) {
        // A fresh folder per case keeps the cases apart.
        QTemporaryDir dir;
        MineLibrary lib(dir.path(), std::make_shared<FixedLabeler>(c.labels));
        const auto result = lib.add(c.item, c.title, c.description);
        ASSERT_EQ(result.kind, Kind::added) << c.what;
        EXPECT_EQ(result.item->title, c.expectedTitle) << c.what;
        EXPECT_EQ(result.item->description, c.expectedDescription) << c.what;
        EXPECT_EQ(result.item->tags, c.expectedTags) << c.what;
    }
}

TEST_F(MineLibraryTest, AGenmojiKeepsItsOriginalBytesAndGlyphID)
{
    const QByteArray heic = Heic::encode(twoColourImage(64, 64).convertToFormat(QImage::Format_RGBA8888));
    ASSERT_FALSE(heic.isEmpty());
    const auto result = library.add(ImportedItem::genmoji("glyph-42", heic, "party cat"));
    ASSERT_EQ(result.kind, Kind::added);
    EXPECT_EQ(result.item->kind, "genmoji");
    EXPECT_EQ(result.item->glyphID, QStringLiteral("glyph-42"));
    // The original is kept byte for byte next to the PNG made from it.
    EXPECT_EQ(readAll(root + "/" + result.item->id + "/original.heic"), heic);
    EXPECT_EQ(pngSize(library.fullURL(result.item->id).toLocalFile()), QSize(64, 64));
    // The listed item is read from the record, so this shows that the glyph id is stored and not
    // just returned.
    EXPECT_EQ(library.list().value(0).glyphID, QStringLiteral("glyph-42"));
}

TEST_F(MineLibraryTest, UpdateChangesOnlyTitleAndDescription)
{
    const MineLibrary::Item item = addImage(pngOf(20, 20), QStringLiteral("old"));
    struct Step {
        std::optional<QString> title;
        std::optional<QString> description;
        QString expectedTitle;
        QString expectedDescription;
    };
    // The steps build on one another, each starting from the values the last one left. Spaces and
    // tabs alone keep the old title. A lone line break passes that test and is then trimmed away,
    // which stores an empty title.
    const Step steps[] = {
        {QStringLiteral("  New\n"), QStringLiteral("desc"), "New", "desc"},
        {QStringLiteral(" \t "), {}, "New", "desc"},        // blank: title kept
        {{}, QStringLiteral(""), "New", ""},                // empty description stored
        {QStringLiteral("\n"), {}, "", ""},                 // a line break is not blank
    };
    for (const Step &s : steps) {
        library.update(item.id, s.title, s.description);
        const MineLibrary::Item now = library.list().value(0);
        EXPECT_EQ(now.title, s.expectedTitle);
        EXPECT_EQ(now.description, s.expectedDescription);
        EXPECT_EQ(now.created, item.created);
        EXPECT_EQ(now.tags, item.tags);
    }
    // The id is well formed but has no folder, so nothing may change and no item may appear.
    library.update(QStringLiteral("g_000000000000"), QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(library.list().size(), 1);
}

TEST_F(MineLibraryTest, DeleteAndDeleteAll)
{
    // The heights differ so that the two images have different bytes, and with them different ids.
    const MineLibrary::Item a = addImage(pngOf(20, 21));
    const MineLibrary::Item b = addImage(pngOf(20, 22));
    // An imported collection's id is not the library's, even with a folder.
    ASSERT_TRUE(QDir().mkpath(root + "/u_000000000001"));
    // Library ids start with "g_". Any other prefix is ignored, so the folder stays.
    library.delete_(QStringLiteral("u_000000000001"));
    EXPECT_TRUE(QFileInfo::exists(root + "/u_000000000001"));

    library.delete_(a.id);
    EXPECT_FALSE(QFileInfo::exists(root + "/" + a.id));
    EXPECT_EQ(library.list(), QList<MineLibrary::Item>{b});
    library.delete_(a.id); // gone already: nothing happens

    // Entries that are no items are absent from the list but removed by deleteAll.
    ASSERT_TRUE(QDir().mkpath(root + "/g_aaaaaaaaaaaa"));
    writeAll(root + "/stray.txt", "x");
    writeAll(root + "/.hidden", "x");
    EXPECT_EQ(library.list().size(), 1);
    library.deleteAll();
    EXPECT_TRUE(QDir(root).exists());
    // The filter must ask for hidden entries, or ".hidden" could survive unnoticed. The library
    // folder itself stays.
    EXPECT_TRUE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(MineLibraryTest, NoIdFromOutsideReachesTheFileSystem)
{
    // A victim folder next to the library, holding an item-like folder.
    const QString victim = temp.filePath("victim");
    // The inner folder has a valid item name, so an id that climbed out of the library would find
    // something to change there.
    ASSERT_TRUE(QDir().mkpath(victim + "/g_bbbbbbbbbbbb"));
    writeAll(victim + "/keep.txt", "precious");
    writeAll(victim + "/g_bbbbbbbbbbbb/full.png", pngOf(5, 5));
    const MineLibrary::Item real = addImage(pngOf(12, 13));

    // A valid id is "g_" and exactly 12 lowercase hex digits. The list breaks this one way at a
    // time: path parts, capitals, 11 digits, 13 digits, the letter g as a digit, nothing after the
    // prefix, and a trailing slash or line break. The line break matters because "$" in a regular
    // expression also matches just before a final one.
    const QString bad[] = {
        "g_/../..", "g_/../../victim", "g_../victim", "../victim", "g_bbbbbbbbbbbb/../../victim",
        "G_ABCDEFABCDEF", "g_abcdefabcde", "g_abcdefabcdef0", "g_abcdefabcdeg", "", "g_", "g_abcdefabcdef/",
        real.id + "/..", real.id + "\n",
    };
    for (const QString &id : bad) {
        EXPECT_FALSE(MineLibrary::isItemID(id)) << id.toStdString();
        // update and delete_ return nothing to check, so the victim folder is inspected after the
        // loop.
        library.update(id, QStringLiteral("x"), QStringLiteral("y"));
        library.delete_(id);
        EXPECT_TRUE(library.thumbURL(id).isEmpty()) << id.toStdString();
        EXPECT_TRUE(library.fullURL(id).isEmpty()) << id.toStdString();
        Meme meme;
        meme.id = id;
        EXPECT_FALSE(library.pasteboardItem(meme, true)) << id.toStdString();
    }
    EXPECT_EQ(readAll(victim + "/keep.txt"), "precious");
    EXPECT_TRUE(QFileInfo::exists(victim + "/g_bbbbbbbbbbbb/full.png"));

    // A record whose id differs from its folder's name is no item, so no
    // caller ever gets an id out of it.
    for (const auto &[folder, claimed] : {std::pair{"g_cccccccccccc", "g_/../../victim"}, {"g_ffffffffffff", "g_dddddddddddd"}}) {
        // Starts from a valid record and changes the id alone, so nothing else can be the reason
        // for rejecting it. The second pair claims a well-formed id that merely belongs to another
        // folder.
        MineLibrary::Item forged = real;
        forged.id = QString::fromLatin1(claimed);
        ASSERT_TRUE(QDir().mkpath(root + "/" + folder));
        writeAll(root + "/" + folder + "/meta.json", forged.encode());
    }
    EXPECT_EQ(library.list(), QList<MineLibrary::Item>{real});

    // A link in the library is removed itself, never what it points to.
    ASSERT_TRUE(QFile::link(victim, root + "/g_eeeeeeeeeeee"));
    library.delete_(QStringLiteral("g_eeeeeeeeeeee"));
    // Creating the link again works only because delete_ removed the first one: QFile::link fails
    // when the name is taken.
    ASSERT_TRUE(QFile::link(victim, root + "/g_eeeeeeeeeeee"));
    library.deleteAll();
    EXPECT_EQ(readAll(victim + "/keep.txt"), "precious");
    EXPECT_TRUE(QFileInfo::exists(victim + "/g_bbbbbbbbbbbb/full.png"));
    // Asks about the link itself, since a plain existence check would follow it to its target.
    EXPECT_FALSE(QFileInfo(root + "/g_eeeeeeeeeeee").isSymLink());
}

TEST_F(MineLibraryTest, LinksInsideTheLibraryAreNeitherWrittenThroughNorRead)
{
    const QString outside = temp.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    writeAll(outside + "/a", "precious a");
    writeAll(outside + "/b", "precious b");

    // An item folder left without a record, whose images are planted links.
    const QByteArray bytes = pngOf(40, 30);
    const QString id = MineLibrary::itemID(bytes);
    ASSERT_TRUE(QDir().mkpath(root + "/" + id));
    ASSERT_TRUE(QFile::link(outside + "/a", root + "/" + id + "/full.png"));
    ASSERT_TRUE(QFile::link(outside + "/b", root + "/" + id + "/thumb.png"));
    // The add must succeed here, with the planted links replaced by real files and their targets
    // left alone.
    const MineLibrary::Item item = addImage(bytes);
    EXPECT_EQ(readAll(outside + "/a"), "precious a");
    EXPECT_EQ(readAll(outside + "/b"), "precious b");
    EXPECT_FALSE(QFileInfo(root + "/" + id + "/full.png").isSymLink());
    EXPECT_EQ(pngSize(root + "/" + id + "/full.png"), QSize(40, 30));

    // A record reached through a link is not read, so not updated either.
    writeAll(outside + "/meta.json", item.encode());
    QFile::remove(root + "/" + id + "/meta.json");
    ASSERT_TRUE(QFile::link(outside + "/meta.json", root + "/" + id + "/meta.json"));
    EXPECT_TRUE(library.list().isEmpty());
    library.update(id, QStringLiteral("changed"), std::nullopt);
    // An update that followed the link would have stored the new title here.
    EXPECT_EQ(readAll(outside + "/meta.json"), item.encode());

    // A linked item folder: not listed, not pasted from, not written into.
    QDir(root + "/" + id).removeRecursively();
    // Through the link the folder now looks like a complete item, with a matching record and an
    // image. Being a link must be enough to refuse it.
    writeAll(outside + "/full.png", pngOf(5, 5));
    ASSERT_TRUE(QFile::link(outside, root + "/" + id));
    EXPECT_TRUE(library.list().isEmpty());
    Meme meme;
    meme.id = id;
    EXPECT_FALSE(library.pasteboardItem(meme, false));
    // The same bytes lead to the same id, and so to the linked folder. The checks below show that
    // neither the attempt nor its clean-up touches the files behind the link.
    EXPECT_EQ(library.add(ImportedItem::image(bytes, std::nullopt)).kind, Kind::failed);
    EXPECT_EQ(readAll(outside + "/meta.json"), item.encode());
    EXPECT_TRUE(QFileInfo::exists(outside + "/full.png"));
}

TEST_F(MineLibraryTest, AFullDiskKeepsTheStoredItem)
{
    const MineLibrary::Item item = addImage(pngOf(40, 30), QStringLiteral("kept"));
    // The raw bytes are kept, because a half-written record could otherwise go unnoticed.
    const QByteArray meta = readAll(root + "/" + item.id + "/meta.json");
    {
        // The full disk lasts until the end of this block, so the checks after it read under
        // normal conditions.
        const FullDisk full;
        // No result is checked here; the unchanged record below shows that the failed update kept
        // the old one.
        library.update(item.id, QStringLiteral("a much longer title than before"), std::nullopt);
        EXPECT_EQ(library.add(ImportedItem::image(pngOf(50, 50), std::nullopt)).kind, Kind::failed);
    }
    EXPECT_EQ(readAll(root + "/" + item.id + "/meta.json"), meta);
    // Also shows that the failed add left no second item.
    EXPECT_EQ(library.list(), QList<MineLibrary::Item>{item});
}

TEST(MineLibraryItem, DecodesStrictly)
{
    const QByteArray good =
        R"({"id":"g_0123456789ab","kind":"image","title":"t","description":"d","tags":["a"],"created":"2024-05-06T07:08:09Z","width":5,"height":6,"extra":1})";
    const auto item = MineLibrary::Item::decode(good);
    // The record has an unknown key, "extra", which must not prevent decoding.
    ASSERT_TRUE(item);
    EXPECT_EQ(item->created, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
    EXPECT_FALSE(item->glyphID);
    EXPECT_EQ(MineLibrary::Item::decode(item->encode()), item);

    // Each case changes one spot of the good record. A pattern that isn't found would leave the
    // record as it is, so the patterns must match its text exactly.
    auto with = [&](const char *from, const char *to) { return QByteArray(good).replace(from, to); };
    struct Case {
        QByteArray json;
        bool decodes;
    };
    // Dates need whole seconds, a "T" and a zone, though the zone may be an offset. A glyphID may
    // be missing or null but not a number, while tags, title and kind must be there with the right
    // type. Numbers are not converted from strings or booleans, and 5.0 passes as 5.
    const Case cases[] = {
        {with(R"("created":"2024-05-06T07:08:09Z")", R"("created":"2024-05-06T09:08:09+02:00")"), true},
        {with(R"("extra":1)", R"("glyphID":"abc")"), true},
        {with(R"("extra":1)", R"("glyphID":null)"), true},
        {with(R"("extra":1)", R"("glyphID":7)"), false},
        {with("09Z", "09.5Z"), false},            // fractional seconds
        {with("T07:08:09Z", " 07:08:09Z"), false},
        {with("09Z", "09"), false},               // no zone
        {with(R"("width":5)", R"("width":5.5)"), false},
        {with(R"("width":5)", R"("width":"5")"), false},
        {with(R"("width":5)", R"("width":5.0)"), true}, // a whole number, as every record reads it
        {with(R"("width":5)", R"("width":true)"), false},
        {with(R"("tags":["a"])", R"("tags":[1])"), false},
        {with(R"("tags":["a"],)", ""), false},
        {with(R"("title":"t",)", ""), false},
        {with(R"("kind":"image")", R"("kind":null)"), false},
        {"[]", false},
        {"not json", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MineLibrary::Item::decode(c.json).has_value(), c.decodes) << c.json.toStdString();
    // 09:08:09 at +02:00 is 07:08:09 UTC, so the offset is applied and not just accepted.
    EXPECT_EQ(MineLibrary::Item::decode(cases[0].json)->created, item->created);
}

TEST_F(MineLibraryTest, MemesAndPasteboardItems)
{
    const MineLibrary::Item item = addImage(pngOf(64, 32), QStringLiteral("party cat"));
    const QList<Meme> memes = library.memes();
    ASSERT_EQ(memes.size(), 1);
    const Meme &m = memes[0];
    EXPECT_EQ(m.id, item.id);
    // A Meme has no title of its own in this mapping: the item's title goes into the text field,
    // which search treats as the title.
    EXPECT_EQ(m.ocr_text, "party cat");
    EXPECT_EQ(m.template_, "");
    EXPECT_EQ(m.collection_id, QStringLiteral("mine"));
    EXPECT_EQ(m.bytes, 0);
    EXPECT_EQ(m.popularity, 0);
    EXPECT_EQ(m.width, 64);
    EXPECT_EQ(m.height, 32);
    EXPECT_EQ(QUrl(m.full), library.fullURL(item.id));
    EXPECT_EQ(QUrl(m.thumb), library.thumbURL(item.id));
    EXPECT_TRUE(m.full.startsWith("file://"));
    EXPECT_TRUE(m.isPNG());
    // These fields have no counterpart in a library item and must stay unset.
    EXPECT_FALSE(m.character || m.actions || m.order || m.blur);

    const QByteArray full = readAll(library.fullURL(item.id).toLocalFile());
    // Pasting: PNG only. Dragging: PNG, then the file URL.
    const auto paste = library.pasteboardItem(m, false);
    ASSERT_TRUE(paste);
    EXPECT_EQ(paste->types(), QStringList{PasteboardType::png});
    EXPECT_EQ(paste->data(PasteboardType::png), full);
    const auto drag = MineLibrary().pasteboardItem(m, true); // the default folder has no such item
    EXPECT_FALSE(drag);
    const auto dragHere = library.pasteboardItem(m, true);
    ASSERT_TRUE(dragHere);
    EXPECT_EQ(dragHere->types(), (QStringList{PasteboardType::png, PasteboardType::fileURL}));
    // Trimmed because the URL data may end in a line break.
    EXPECT_EQ(QUrl(QString::fromUtf8(dragHere->data(PasteboardType::fileURL)).trimmed()), library.fullURL(item.id));

    // Nothing but the id changes, so the id alone decides whether the library answers.
    Meme other = m;
    other.id = QStringLiteral("m_00001");
    EXPECT_FALSE(library.pasteboardItem(other, false));
    // The record is still there, but without the image file there is nothing to paste.
    QFile::remove(library.fullURL(item.id).toLocalFile());
    EXPECT_FALSE(library.pasteboardItem(m, false));
}

TEST_F(MineLibraryTest, ListsNewestFirst)
{
    // Records written by hand with their dates.
    auto put = [&](const QString &id, const char *created) {
        MineLibrary::Item item;
        item.id = id;
        item.kind = "image";
        item.created = QDateTime::fromString(created, Qt::ISODate);
        // ASSERT_TRUE returns from the enclosing function without a value, which works here
        // because the lambda returns nothing.
        ASSERT_TRUE(QDir().mkpath(root + "/" + id));
        writeAll(root + "/" + id + "/meta.json", item.encode());
    };
    // The dates run January, March, February against rising ids. Neither the ids nor the order of
    // writing would give the expected 2, 3, 1.
    put("g_000000000001", "2024-01-01T00:00:00Z");
    put("g_000000000002", "2024-03-01T00:00:00Z");
    put("g_000000000003", "2024-02-01T00:00:00Z");
    QStringList ids;
    for (const MineLibrary::Item &item : library.list())
        ids.append(item.id);
    EXPECT_EQ(ids, (QStringList{"g_000000000002", "g_000000000003", "g_000000000001"}));
}

// A match in the title counts 3, in the description 2 and in a keyword 1, and the values of all
// query words are added up. A record that misses one word is left out.
TEST(MineLibrarySearch, MatchesEveryTokenByPrefixAndRanksByField)
{
    auto record = [](const char *id, const char *title, const char *description, QStringList keywords) {
        Meme m;
        m.id = id;
        m.ocr_text = title;
        m.description = description;
        m.keywords = std::move(keywords);
        return m;
    };
    const QList<Meme> records = {
        record("g_a", "Cat", "", {"dog"}),          // cat 3 + dog 1 = 4
        record("g_b", "", "cat and dog", {}),       // 2 + 2 = 4
        record("g_c", "cat dog", "", {}),           // 3 + 3 = 6
        record("g_d", "cat", "", {}),               // no dog
        record("g_e", "", "", {"smiling face"}),
        record("g_f", "Café Crème", "", {}),
    };
    // Joins the ids in result order, so one string comparison checks both the choice and the
    // ranking.
    auto ids = [&](const QString &query, int limit) {
        QStringList out;
        for (const Meme &m : MineLibrary::search(query, records, limit))
            out.append(m.id);
        return out.join(u' ');
    };
    struct Case {
        QString query;
        int limit;
        QString ids;
    };
    // "cat dog" gives g_c 6, then g_a and g_b with 4 each in list order. Case, accents and word
    // order don't matter, so "creme caf" finds "Café Crème". A query without words, empty or just
    // punctuation, returns the first records up to the limit. The limit cuts after ranking, which
    // is why "cat dog" with 2 keeps g_c and g_a.
    const Case cases[] = {
        {"cat dog", 60, "g_c g_a g_b"},
        {"CAT", 60, "g_a g_c g_d g_b"}, // title 3 beats description 2; ties keep list order
        {"smil", 60, "g_e"},
        {"face smiling", 60, "g_e"},
        {"cafe", 60, "g_f"},
        {"creme caf", 60, "g_f"},
        {"zebra", 60, ""},
        {"cat zebra", 60, ""},
        {"", 3, "g_a g_b g_c"},
        {"?! ...", 2, "g_a g_b"},
        {"cat", 0, ""},
        {"", 0, ""},
        {"cat dog", 2, "g_c g_a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(c.query, c.limit), c.ids) << c.query.toStdString();
}
