/*
 * Checks how stored collections are listed, loaded, renamed, deleted and previewed, starting from
 * folders written by hand and not by an import. Each collection is a folder named after its id,
 * holding a collection.json record beside the directories thumb and full. The fixture builds the
 * store first and the tests write folders afterwards, so the calls have to see the disk as it is
 * at that moment. A record with a bad id, a bad shape or the wrong kind of file is invisible to
 * list and load, and rename leaves it untouched.
 */
#include "Data/UserCollections.h"

#include "Data/CollectionRecord.h"

#include "support/Files.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Stored = CollectionRecord;
using Item = CollectionItem;

// The keyword "cat" also occurs in the file names that record() makes up, so a merged list shows
// whether repeats are kept.
CollectionTags sampleTags()
{
    CollectionTags t;
    t.ocr_text = QStringLiteral("when the build is green");
    t.description = QStringLiteral("a cat at a keyboard");
    t.character = QStringLiteral("cat");
    t.emotions = {QStringLiteral("joy")};
    t.actions = {QStringLiteral("typing")};
    t.use_cases = {QStringLiteral("celebrate")};
    t.keywords = {QStringLiteral("cat"), QStringLiteral("keyboard")};
    t.language = QStringLiteral("en");
    return t;
}

class UserCollectionsStore : public ::testing::Test
{
protected:
    // Must be declared before store, which is built from its path: members are built in this order
    // and destroyed in reverse.
    QTemporaryDir dir;
    UserCollections store{dir.path()};

    // Writes a collection folder by hand, as an import would have left it.
    void write(const QString &folder, const QByteArray &json)
    {
        // No pictures are put into these folders, so a record points at files that do not exist
        // until a test adds them. The JSON is written as given, which allows broken records.
        QDir().mkpath(dir.filePath(folder + "/thumb"));
        QDir().mkpath(dir.filePath(folder + "/full"));
        QFile f(dir.filePath(folder + "/collection.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }

    void write(const Stored &record) { write(record.id, record.encode()); }

    // Items are numbered from 1 with four padded digits: the first item of u00000001 is
    // u00000001_0001, with the original name Cat_Meme-1.PNG. Passing 0 items gives a valid empty
    // record; tagged puts the same sample tags on each item.
    static Stored record(const QString &id, const QString &name, const QString &created, int items, bool tagged = false)
    {
        Stored s{id, name, QDateTime::fromString(created, Qt::ISODate), {}};
        for (int i = 1; i <= items; ++i) {
            const QString itemId = id + QStringLiteral("_%1").arg(i, 4, 10, QLatin1Char('0'));
            s.items << Item{itemId, itemId + ".png", itemId + ".png", QStringLiteral("Cat_Meme-%1.PNG").arg(i), 200,
                            100, tagged ? std::optional(sampleTags()) : std::nullopt};
        }
        return s;
    }
};

}

TEST_F(UserCollectionsStore, EmptyOrMissingRootGivesNothing)
{
    EXPECT_TRUE(store.list().isEmpty());
    EXPECT_TRUE(store.load().first.isEmpty());
    UserCollections missing(dir.filePath("gone/deeper"));
    // Removed after the constructor has run, so the root is missing at the calls below even if the
    // constructor creates it.
    QDir(dir.filePath("gone")).removeRecursively();
    EXPECT_TRUE(missing.list().isEmpty());
    EXPECT_TRUE(missing.load().second.isEmpty());
}

TEST_F(UserCollectionsStore, ListsAndLoadsOldestFirstWhateverTheFolderNames)
{
    write(record("u00000001", "Newer", "2025-03-02T09:30:00Z", 2));
    write(record("uffffffff", "Older", "2025-03-01T09:30:00Z", 1, true));
    write(record("u0000000e", "Empty", "2025-01-01T00:00:00Z", 0));

    const auto rows = store.list();
    ASSERT_EQ(rows.size(), 3);
    // The fields are id, name, count and untagged. Empty is first by creation date, though
    // u00000001 would be first by folder name. Older shows 0 untagged because its one item carries
    // tags.
    EXPECT_EQ(rows[0], (UserCollections::Listed{"u0000000e", "Empty", 0, 0}));
    EXPECT_EQ(rows[1], (UserCollections::Listed{"uffffffff", "Older", 1, 0}));
    EXPECT_EQ(rows[2], (UserCollections::Listed{"u00000001", "Newer", 2, 2}));

    const auto [collections, stickers] = store.load();
    ASSERT_EQ(collections.size(), 2); // the empty one is left out
    EXPECT_EQ(collections[0].id, "uffffffff");
    EXPECT_EQ(collections[1].id, "u00000001");
    const CollectionInfo &info = collections[1];
    EXPECT_EQ(info.cover, "u00000001_0001");
    EXPECT_EQ(info.count, 2);
    EXPECT_EQ(info.owner, "me");
    EXPECT_EQ(info.source, "import");
    EXPECT_EQ(info.name_en, "");
    EXPECT_FALSE(info.theme.has_value());
    ASSERT_EQ(stickers.size(), 3);
    // One sticker of the older collection comes first, so index 2 is the second item of u00000001.
    EXPECT_EQ(stickers[2].order, 2);
}

TEST_F(UserCollectionsStore, StickerFieldsForTaggedAndUntaggedItems)
{
    write(record("u00000001", "Untagged", "2025-03-01T09:30:00Z", 1));
    write(record("u00000002", "Tagged", "2025-03-02T09:30:00Z", 1, true));
    const auto stickers = store.load().second;
    ASSERT_EQ(stickers.size(), 2);

    const Meme &plain = stickers[0];
    // Without tags the words come from the original file name: Cat_Meme-1.PNG loses its suffix, is
    // split at _ and - and is lowercased.
    EXPECT_EQ(plain.keywords, (QStringList{"cat", "meme", "1"}));
    EXPECT_EQ(plain.ocr_text, "");
    EXPECT_FALSE(plain.character.has_value());
    EXPECT_FALSE(plain.actions.has_value());
    EXPECT_EQ(plain.popularity, 0);
    EXPECT_EQ(plain.bytes, 0);
    EXPECT_EQ(plain.collection_id, "u00000001");
    EXPECT_EQ(plain.full, QUrl::fromLocalFile(dir.filePath("u00000001/full/u00000001_0001.png")).toString());
    EXPECT_EQ(plain.thumb, QUrl::fromLocalFile(dir.filePath("u00000001/thumb/u00000001_0001.png")).toString());

    const Meme &tagged = stickers[1];
    // The server's keywords, then the file name's, repeats kept.
    EXPECT_EQ(tagged.keywords, (QStringList{"cat", "keyboard", "cat", "meme", "1"}));
    EXPECT_EQ(tagged.character, "cat");
    EXPECT_EQ(tagged.actions, QStringList{"typing"});
    EXPECT_EQ(tagged.description, "a cat at a keyboard");
}

TEST_F(UserCollectionsStore, UnreadableOrHostileRecordsAreInvisible)
{
    QByteArray item = R"({"id":"u00000001_0001","file":"a.png","thumb":"a.png","orig":"a.png","width":1,"height":1})";
    struct Case { const char *folder; QByteArray json; };
    // The rows without a remark hold a creation time with fractional seconds, one that is no date,
    // a missing items list, a number as the name, text that is not JSON, and widths of 1e300 and
    // 1.5, which do not fit a whole-number field.
    const Case cases[] = {
        {"u00000001", R"({"id":"u00000001","name":"n","created":"2025-03-01T09:30:00.5Z","items":[]})"},
        {"u00000002", R"({"id":"u00000002","name":"n","created":"yesterday","items":[]})"},
        {"u00000003", R"({"id":"u00000003","name":"n","created":"2025-03-01T09:30:00Z"})"},
        {"u00000004", R"({"id":"u00000004","name":7,"created":"2025-03-01T09:30:00Z","items":[]})"},
        // A record that names another folder, or an id that is a path.
        {"u00000005", R"({"id":"u00000006","name":"n","created":"2025-03-01T09:30:00Z","items":[]})"},
        {"u00000007", R"({"id":"../../x","name":"n","created":"2025-03-01T09:30:00Z","items":[]})"},
        {"notanid", R"({"id":"notanid","name":"n","created":"2025-03-01T09:30:00Z","items":[]})"},
        // File names that would leave the collection's folder.
        {"u00000008", R"({"id":"u00000008","name":"n","created":"2025-03-01T09:30:00Z","items":[{"id":"x","file":"../../../etc/passwd","thumb":"a.png","orig":"a","width":1,"height":1}]})"},
        {"u00000009", R"({"id":"u00000009","name":"n","created":"2025-03-01T09:30:00Z","items":[{"id":"x","file":"a.png","thumb":"..","orig":"a","width":1,"height":1}]})"},
        {"u0000000a", "not json"},
        {"u0000000c", R"({"id":"u0000000c","name":"n","created":"2025-03-01T09:30:00Z","items":[{"id":"x","file":"a.png","thumb":"a.png","orig":"a","width":1e300,"height":1}]})"},
        {"u0000000b", R"({"id":"u0000000b","name":"n","created":"2025-03-01T09:30:00Z","items":[)" + item.replace("1,\"height\"", "1.5,\"height\"") + "]}"},
    };
    for (const Case &c : cases)
        write(c.folder, c.json);
    EXPECT_TRUE(store.list().isEmpty());
    EXPECT_TRUE(store.load().first.isEmpty());
    // A record that is refused on reading must not be replaced by rename either: the loop below
    // expects the bytes of each file unchanged. The second id is a path that leads out of the
    // store's root.
    store.rename("u00000005", "renamed");
    store.rename("../u00000001", "renamed");
    for (const Case &c : cases) {
        QFile f(dir.filePath(QString(c.folder) + "/collection.json"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.json) << c.folder;
    }
}

TEST_F(UserCollectionsStore, TagsNullOrMissingReadAsUntaggedAndAreWrittenWithoutTheKey)
{
    write("u00000001", R"({"id":"u00000001","name":"n","created":"2025-03-01T09:30:00Z","items":[)"
                       R"({"id":"u00000001_0001","file":"a.png","thumb":"a.png","orig":"a.png","width":1,"height":1,"tags":null},)"
                       R"({"id":"u00000001_0002","file":"b.png","thumb":"b.png","orig":"b.png","width":1,"height":1}]})");
    EXPECT_EQ(store.list().first().untagged, 2);
    // rename serves here to have the record written again: the null of the first item is not
    // carried over, the name is trimmed and the creation time keeps its form.
    store.rename("u00000001", "  Cats \n");
    QFile f(dir.filePath("u00000001/collection.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    EXPECT_FALSE(saved.contains("tags"));
    EXPECT_TRUE(saved.contains(R"("name":"Cats")"));
    EXPECT_TRUE(saved.contains(R"("created":"2025-03-01T09:30:00Z")"));
}

TEST_F(UserCollectionsStore, RenameRules)
{
    write(record("u00000001", "Before", "2025-03-01T09:30:00Z", 1));
    EXPECT_FALSE(store.rename("u00000001", " \n\t "));
    EXPECT_EQ(store.list().first().name, "Before");
    EXPECT_TRUE(store.rename("u00000001", "\n After  "));
    EXPECT_EQ(store.list().first().name, "After");
    EXPECT_FALSE(store.rename("u0000dead", "Nobody")); // no folder: nothing happens
    EXPECT_FALSE(QDir(dir.filePath("u0000dead")).exists());
}

TEST_F(UserCollectionsStore, AFailedRenameKeepsTheRecordAndSaysSo)
{
    write(record("u00000001", "Before", "2025-03-01T09:30:00Z", 3));
    const QByteArray before = readAll(dir.filePath("u00000001/collection.json"));
    {
        // full lives only inside this block, so the record is read back after it is gone.
        // Comparing all bytes would also reveal a record cut short by the failed write.
        const FullDisk full(16);
        EXPECT_FALSE(store.rename("u00000001", "After"));
    }
    EXPECT_EQ(readAll(dir.filePath("u00000001/collection.json")), before);
    EXPECT_EQ(store.list().first().name, "Before");
}

TEST_F(UserCollectionsStore, LinksFifosAndHugeFilesAreNotRecords)
{
    QTemporaryDir outside;
    // The record is valid and its id matches the folder, so the link is what makes the store
    // refuse it.
    const Stored linked = record("u00000002", "Outside", "2025-03-01T09:30:00Z", 1);
    writeAll(outside.filePath("collection.json"), linked.encode());

    // A linked record: not listed, and a rename never replaces the outside file.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("u00000002/thumb")));
    ASSERT_TRUE(QFile::link(outside.filePath("collection.json"), dir.filePath("u00000002/collection.json")));
    // A linked collection folder.
    const Stored inFolder = record("u00000003", "Folder", "2025-03-01T09:30:00Z", 1);
    QDir().mkpath(outside.filePath("u00000003"));
    writeAll(outside.filePath("u00000003/collection.json"), inFolder.encode());
    ASSERT_TRUE(QFile::link(outside.filePath("u00000003"), dir.filePath("u00000003")));
    // A FIFO as the record, and a sparse file far over any record's size.
    QDir().mkpath(dir.filePath("u00000004"));
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open of this
    // record would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("u00000004/collection.json")).constData(), 0600), 0);
    QDir().mkpath(dir.filePath("u00000005"));
    {
        QFile huge(dir.filePath("u00000005/collection.json"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write(record("u00000005", "Huge", "2025-03-01T09:30:00Z", 1).encode());
        // 8 << 30 is 8 GiB, more than a 32-bit int holds, hence the qint64. The file starts with a
        // valid record and continues with zeros, so reading it whole before judging its size would
        // be costly.
        ASSERT_TRUE(huge.resize(qint64(8) << 30));
    }

    EXPECT_TRUE(store.list().isEmpty()); // returns at once, no writer on the FIFO
    EXPECT_TRUE(store.load().first.isEmpty());
    for (const char *id : {"u00000002", "u00000003", "u00000004", "u00000005"}) {
        EXPECT_FALSE(store.rename(id, "renamed")) << id;
        EXPECT_FALSE(store.previewIcon(id, 24)) << id;
    }
    EXPECT_EQ(readAll(outside.filePath("collection.json")), linked.encode());
    EXPECT_EQ(readAll(outside.filePath("u00000003/collection.json")), inFolder.encode());

    // A thumbnail that is a FIFO or a link gives no icon either.
    write(record("u00000001", "A", "2025-03-01T09:30:00Z", 1));
    // The record of u00000001 is valid, so previewIcon gets as far as the thumbnail. It is written
    // this late because the list above has to be empty.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("u00000001/thumb/u00000001_0001.png")).constData(), 0600), 0);
    EXPECT_FALSE(store.previewIcon("u00000001", 24));
    QFile::remove(dir.filePath("u00000001/thumb/u00000001_0001.png"));
    QImage thumb(20, 20, QImage::Format_RGB32);
    thumb.fill(Qt::red);
    // This is a readable picture, so the link is the reason for getting no icon.
    ASSERT_TRUE(thumb.save(outside.filePath("t.png")));
    ASSERT_TRUE(QFile::link(outside.filePath("t.png"), dir.filePath("u00000001/thumb/u00000001_0001.png")));
    EXPECT_FALSE(store.previewIcon("u00000001", 24));
}

TEST_F(UserCollectionsStore, DeleteStaysInsideTheStore)
{
    write(record("u00000001", "A", "2025-03-01T09:30:00Z", 1));
    QTemporaryDir outside;
    QFile keep(outside.filePath("keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("u00000002")));

    // Joined to the store's root, an empty id and u00000001/.. name the root itself and .. its
    // parent, so a delete by plain joining would take far more than one collection.
    for (const QString &hostile : {QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral(""),
                                   QStringLiteral("u00000001/.."), QStringLiteral("/tmp")})
        store.deleteCollection(hostile);
    EXPECT_TRUE(QDir(dir.filePath("u00000001")).exists());
    store.deleteCollection("u00000002"); // a link: only the link goes
    EXPECT_TRUE(QFile::exists(outside.filePath("keep.txt")));
    store.deleteCollection("u00000001");
    EXPECT_FALSE(QDir(dir.filePath("u00000001")).exists());
    store.deleteCollection("u00000001"); // again: nothing to report
    EXPECT_TRUE(QDir(dir.path()).exists());
}

TEST_F(UserCollectionsStore, PreviewIcon)
{
    write(record("u00000001", "A", "2025-03-01T09:30:00Z", 1));
    write(record("u00000002", "Empty", "2025-03-01T09:30:00Z", 0));
    EXPECT_FALSE(store.previewIcon("u00000001", 24)); // thumbnail file missing
    EXPECT_FALSE(store.previewIcon("u00000002", 24));
    EXPECT_FALSE(store.previewIcon("u0000beef", 24));

    QImage thumb(200, 100, QImage::Format_ARGB32);
    thumb.fill(Qt::red);
    ASSERT_TRUE(thumb.save(dir.filePath("u00000001/thumb/u00000001_0001.png")));
    const auto icon = store.previewIcon("u00000001", 24);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->deviceIndependentSize(), QSizeF(24, 24));
    // 200x100 fits the 21.12-point inner square as 21.12 x 10.56, centred.
    const qreal dpr = icon->devicePixelRatio();
    // Converts points to device pixels: with a ratio of 2, the point (12, 12) reads pixel (24,
    // 24).
    const auto at = [&](qreal x, qreal y) { return icon->pixelColor(int(x * dpr), int(y * dpr)); };
    // The image spans x from (24 - 21.12) / 2 = 1.44 to 22.56 and y from (24 - 10.56) / 2 = 6.72
    // to 17.28. So (2, 12) is just inside its left edge, while (12, 5) is above it but still
    // within the square, which begins at 1.44.
    EXPECT_EQ(at(12, 12), QColor(Qt::red));
    EXPECT_EQ(at(2, 12), QColor(Qt::red));
    EXPECT_NE(at(12, 5), QColor(Qt::red)); // above the image: the grey square
    EXPECT_NE(at(0.2, 0.2).alpha(), 255);  // the rounded corner is clipped
}
