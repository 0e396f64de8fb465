#include "Data/UserData.h"

#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "support/Files.h"
#include "support/FullDisk.h"
#include "support/Spin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <sys/stat.h>

using nlohmann::json;

namespace {

// Each test gets its own empty folder, so no file exists until put or a save creates one.
class UserDataTest : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath("userdata.json"); }

    // Replaces the whole content, and the file is closed on return, so a UserData built afterwards
    // reads the complete bytes. A failed assertion here leaves only this helper, not the calling
    // test.
    void put(const QByteArray &bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Never throws on bad content: a missing file gives a JSON null and text that does not parse
    // gives a discarded value, so it can be polled while no good file exists yet.
    json stored() const
    {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray bytes = f.readAll();
        return json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    }

    // Waits for a write whose content satisfies the condition.
    bool waitFor(const std::function<bool(const json &)> &condition) const
    {
        // Conditions see only objects. Those that use doc["name"] need the key to be present,
        // because the const operator does not add a missing one.
        return spinUntil([&] {
            const json doc = stored();
            return doc.is_object() && condition(doc);
        });
    }

    static void spinFor(int ms)
    {
        // The condition is never met, so this lasts the full time.
        spinUntil([] { return false; }, ms);
    }

    QTemporaryDir dir;
};

// Returns 0 if the file cannot be examined.
ino_t inode(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

}

TEST_F(UserDataTest, DefaultLocationIsTheApplicationFolder)
{
    UserData data;
    EXPECT_EQ(data.file(), Paths::appSupport() + "/userdata.json");
    EXPECT_TRUE(QFileInfo(Paths::appSupport()).isDir());
    // Holds only while nothing is saved at the default location, which is why the tests that
    // change data pass a path of their own.
    EXPECT_TRUE(data.favorites().isEmpty());
}

TEST_F(UserDataTest, UseCountsAreRebuiltForOlderFiles)
{
    // There is no "uses" key, so the counts have to be worked out from picks and recents.
    put(R"({"favorites":["f"],"recents":["c","b","a"],"picks":{"cat":{"a":2,"b":1},"dog":{"a":1}}})");
    UserData data(path());
    EXPECT_EQ(data.favorites(), QStringList({"f"}));
    EXPECT_EQ(data.recents(), QStringList({"c", "b", "a"}));
    EXPECT_EQ(data.picks().value("cat").value("a"), 2);
    // a: 2 + 1 picks; b: 1 pick; c: recent without picks, 1.
    EXPECT_EQ(data.mostUsedIDs(1, 99), QStringList({"a", "c", "b"}));
    // Only a has two uses. In the list before, c comes ahead of b at one use each because c is
    // among the more recent picks.
    EXPECT_EQ(data.mostUsedIDs(2, 99), QStringList({"a"}));

    // Loading wrote nothing; the next change writes the rebuilt counts.
    EXPECT_FALSE(stored().contains("uses"));
    // A favorite changes no use count, so the counts that get written are exactly the rebuilt
    // ones.
    data.toggleFavorite("g");
    ASSERT_TRUE(waitFor([](const json &doc) { return doc.contains("uses"); }));
    EXPECT_EQ(stored()["uses"], json({{"a", 3}, {"b", 1}, {"c", 1}}));
}

TEST_F(UserDataTest, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite)
{
    const QByteArray rows[] = {
        R"({"favorites":["f"],"recents":[]})",                                  // no picks
        R"({"favorites":["f"],"recents":[],"picks":{"cat":{"a":1.5}}})",        // a fraction
        R"({"favorites":["f"],"recents":[],"picks":{},"uses":{"a":"1"}})",      // a text count
        R"({"favorites":"f","recents":[],"picks":{}})",                         // not a list
        "{\"favorites\":[\"f\"],\"recents\":[],\"picks\":{}\xff",               // one bad byte
    };
    QList<QByteArray> bads;
    for (const QByteArray &bad : rows) {
        SCOPED_TRACE(bad.toStdString());
        bads.append(bad);
        put(bad);
        {
            UserData data(path());
            EXPECT_TRUE(data.favorites().isEmpty());
            EXPECT_TRUE(data.mostUsedIDs(0, 99).isEmpty());
            data.recordPick("m", "cat");
            ASSERT_TRUE(waitFor([](const json &doc) { return doc.value("recents", json()) == json({"m"}); }));
        }
        // Every bad file is kept, none over an earlier one (also within one second).
        QList<QByteArray> kept;
        for (const QString &name : QDir(dir.path()).entryList({"userdata.json.bad-*"}, QDir::Files))
            kept.append(readAll(dir.filePath(name)));
        std::sort(kept.begin(), kept.end());
        QList<QByteArray> expected = bads;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kept, expected);
    }
}

TEST_F(UserDataTest, AFailedWriteKeepsTheFileAndSaysSo)
{
    // Atomic, so the count holds even if the log line comes from another thread.
    std::atomic<int> failures{0};
    SystemLog::setCapture([&](const QString &line) {
        if (line.startsWith("user data could not be saved"))
            ++failures;
    });
    UserData data(path());
    data.toggleFavorite("kept");
    ASSERT_TRUE(waitFor([](const json &doc) { return doc["favorites"] == json({"kept"}); }));
    const QByteArray before = readAll(path());
    {
        const FullDisk full(10);
        data.toggleFavorite("lost");
        // The save comes only after a delay, so the test has to wait inside the block; otherwise
        // the write could happen once the disk has room again.
        EXPECT_TRUE(spinUntil([&] { return failures > 0; }));
    }
    // A failed save must leave the old file whole, neither emptied nor half written.
    EXPECT_EQ(readAll(path()), before);
    EXPECT_EQ(data.favorites(), QStringList({"lost", "kept"})); // memory keeps it; the next write saves it
    // Any change would do here: it schedules another save, and that save writes the complete
    // state, including the favorite that failed before.
    data.recordPick("m", "");
    EXPECT_TRUE(waitFor([](const json &doc) { return doc["favorites"] == json({"lost", "kept"}); }));
    SystemLog::setCapture({});
}

TEST_F(UserDataTest, PicksRecentsAndUses)
{
    UserData data(path());
    // "Cat" and "cat!" share the key "cat", so a reaches 2 there. The queries of b and c have
    // empty keys: they count as recent and used but create no entry in picks.
    data.recordPick("a", "Cat");
    data.recordPick("b", "");
    data.recordPick("a", "cat!");
    data.recordPick("c", "  ... ");
    // Picking a again moves it forward instead of listing it twice.
    EXPECT_EQ(data.recents(), QStringList({"c", "a", "b"}));
    EXPECT_EQ(data.picks().keys(), QStringList({"cat"}));
    EXPECT_EQ(data.picks().value("cat").value("a"), 2);
    EXPECT_EQ(data.mostUsedIDs(2, 99), QStringList({"a"}));

    // The 31st distinct pick drops the oldest recent; its counts stay.
    for (int i = 0; i < 30; ++i)
        data.recordPick(QStringLiteral("m%1").arg(i), "dog");
    // The three earlier ids and 30 new ones make 33, and the cut leaves m29 down to m0, so c, a
    // and b all drop out.
    EXPECT_EQ(data.recents().size(), UserData::maxRecents);
    EXPECT_EQ(data.recents().front(), "m29");
    EXPECT_FALSE(data.recents().contains("a"));
    EXPECT_EQ(data.mostUsedIDs(2, 99), QStringList({"a"}));
    EXPECT_EQ(data.picks().value("cat").value("a"), 2);
}

TEST_F(UserDataTest, QueryKeys)
{
    // Case and accents are dropped, and a run of punctuation and spaces becomes one space, with
    // none left at the ends. The apostrophe separates too, so "don't" and "dont" are different
    // keys.
    const struct
    {
        QString query, key;
    } rows[] = {
        {"Hello World", "hello world"},
        {"  héllo,   WORLD!! ", "hello world"},
        {"hello-world", "hello world"},
        {"don't", "don t"},
        {"dont", "dont"},
        {"", ""},
        {" ?! ", ""},
        {"42x", "42x"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(UserData::key(row.query), row.key) << row.query.toStdString();
}

TEST_F(UserDataTest, Favorites)
{
    UserData data(path());
    // Returns whether the id is a favorite after the call; a new favorite goes to the front.
    EXPECT_TRUE(data.toggleFavorite("a"));
    EXPECT_TRUE(data.toggleFavorite("b"));
    EXPECT_EQ(data.favorites(), QStringList({"b", "a"}));
    EXPECT_FALSE(data.toggleFavorite("a"));
    EXPECT_EQ(data.favorites(), QStringList({"b"}));
    EXPECT_TRUE(data.toggleFavorite("a"));
    EXPECT_EQ(data.favorites(), QStringList({"a", "b"}));

    // Only the first of two stored copies goes, so the id stays a favorite.
    put(R"({"favorites":["d","e","d"],"recents":[],"picks":{}})");
    // A new instance is needed to see the file just written, since the first one keeps its own
    // state in memory.
    UserData twice(path());
    // True although a copy was removed, because the other copy still makes it a favorite.
    EXPECT_TRUE(twice.toggleFavorite("d"));
    EXPECT_EQ(twice.favorites(), QStringList({"e", "d"}));
    EXPECT_FALSE(twice.toggleFavorite("d"));
    EXPECT_EQ(twice.favorites(), QStringList({"e"}));
}

TEST_F(UserDataTest, MostUsedOrder)
{
    // Uses: x 3, r1 2, r2 2, y 2, z 2, w 1; recents r2 before r1; y and z
    // are not recent and come after, by id.
    put(R"({"favorites":[],"recents":["r2","w","r1","r2"],"picks":{},
            "uses":{"z":2,"x":3,"r1":2,"y":2,"r2":2,"w":1}})");
    UserData data(path());
    // The count decides first, so w comes last although it is recent. The recents name r2 twice,
    // and its first place, ahead of r1, must count. The limit cuts the sorted list, so a limit of
    // 2 keeps x and r2.
    const struct
    {
        qint64 minUses;
        qsizetype limit;
        QStringList expected;
    } rows[] = {
        {2, 200, {"x", "r2", "r1", "y", "z"}},
        {1, 200, {"x", "r2", "r1", "y", "z", "w"}},
        {2, 2, {"x", "r2"}},
        {2, 0, {}},
        {4, 200, {}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(data.mostUsedIDs(row.minUses, row.limit), row.expected) << row.minUses << " " << row.limit;
}

TEST_F(UserDataTest, ClearingHistoryKeepsFavorites)
{
    UserData data(path());
    data.toggleFavorite("f");
    data.recordPick("a", "cat");
    data.recordPick("a", "cat");
    data.clearHistory();
    EXPECT_TRUE(data.recents().isEmpty());
    EXPECT_TRUE(data.picks().isEmpty());
    EXPECT_TRUE(data.mostUsedIDs(1, 9).isEmpty());
    // All four changes fall within one save delay, so the first file to appear already shows the
    // cleared history.
    ASSERT_TRUE(waitFor([](const json &doc) { return doc.contains("favorites"); }));
    // Emptied parts are written as empty lists and objects, not left out: a file without picks
    // would be treated as unreadable at the next start.
    EXPECT_EQ(stored(), json({{"favorites", {"f"}},
                              {"recents", json::array()},
                              {"picks", json::object()},
                              {"uses", json::object()}}));

    UserData reread(path());
    EXPECT_EQ(reread.favorites(), QStringList({"f"}));
    EXPECT_TRUE(reread.mostUsedIDs(0, 9).isEmpty());
}

TEST_F(UserDataTest, ABurstOfChangesIsOneWriteOfTheLastState)
{
    UserData data(path());
    for (int i = 0; i < 20; ++i)
        data.toggleFavorite(QStringLiteral("f%1").arg(i));
    data.recordPick("last", "final query");
    // Waits only for the file to exist, because the very first write must already hold the last
    // state.
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(path()); }));
    const ino_t first = inode(path());
    EXPECT_EQ(stored()["recents"], json({"last"}));
    EXPECT_EQ(stored()["favorites"].size(), 20u);
    EXPECT_EQ(stored()["picks"], json({{"final query", {{"last", 1}}}}));

    // Every write replaces the file, so a second one would change its inode.
    spinFor(UserData::saveDelayMs * 2);
    // Twice the save delay leaves time for a second write, had one been scheduled.
    EXPECT_EQ(inode(path()), first);

    // Later changes keep landing, newest last.
    data.toggleFavorite("f0");
    // f0 is already a favorite, so this removes it and 20 become 19.
    ASSERT_TRUE(waitFor([](const json &doc) { return doc["favorites"].size() == 19u; }));
    data.recordPick("later", "");
    ASSERT_TRUE(waitFor([](const json &doc) { return doc["recents"].size() == 2u; }));
    UserData reread(path());
    EXPECT_EQ(reread.recents(), QStringList({"later", "last"}));
    EXPECT_EQ(reread.favorites().size(), 19);
}

TEST_F(UserDataTest, QuittingWithinTheSaveDelayKeepsTheLastChanges)
{
    {
        UserData data(path());
        data.toggleFavorite("kept");
        data.recordPick("last", "cat");
    }
    // No waiting is needed here: the destructor has written the changes by the time the block
    // ends.
    UserData reread(path());
    EXPECT_EQ(reread.favorites(), QStringList({"kept"}));
    EXPECT_EQ(reread.recents(), QStringList({"last"}));

    // Nothing waiting: going away writes nothing more.
    ASSERT_TRUE(QFile::remove(path()));
    { UserData idle(path()); }
    // An instance without changes must not bring the deleted file back.
    EXPECT_FALSE(QFileInfo::exists(path()));
}
