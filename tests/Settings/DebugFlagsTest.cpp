/*
 * Checks how DebugFlags reads its settings, falls back to defaults, writes them and announces the
 * writes. The fixture puts the defaults file, environment, Info keys and system log into a known
 * state, then counts notifier signals in posts and gathers log lines in logged. Tests either put a
 * raw JSON value under a key and read it through the typed getter, or call a setter and look at
 * the getter, the stored value and the two counters. Many tests loop over a table of cases, and
 * since the defaults object is shared by the whole process, a row has to overwrite or remove what
 * the row before it left.
 */
#include "Settings/DebugFlags.h"

#include "Platform/Defaults.h"
#include "Platform/Environment.h"
#include "Platform/Info.h"
#include "Platform/SystemLog.h"
#include "support/Files.h"
#include "support/FullDisk.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using Env = QHash<QString, QString>;

// Each test starts from no user defaults, an empty environment and no Info keys.
class DebugFlagsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deleting the file is the whole reset: the getters are expected to give their defaults
        // again afterwards, although the defaults object itself lives on from test to test.
        QFile::remove(Defaults::standard().filePath());
        // An empty hash stands in for the environment, so MEME_ variables of the machine running
        // the tests do not count. TearDown passes nullopt instead, which ends the replacement.
        Environment::setForTesting(Env{});
        Info::setForTesting(QJsonObject{});
        // The lambda holds the fixture's address, so TearDown has to take the capture back before
        // the fixture is destroyed.
        SystemLog::setCapture([this](const QString &line) { logged << line; });
        // Connected without a context object, the lambda runs directly on the emitting thread.
        // That is why posts is already up to date when a setter returns, without an event loop.
        connection = QObject::connect(&DebugFlags::notifier(), &DebugFlags::Notifier::DebugFlagsDidChange,
                                      [this] { ++posts; });
    }
    void TearDown() override
    {
        // The notifier outlives the fixture, and a later signal would otherwise increment a
        // counter that no longer exists.
        QObject::disconnect(connection);
        SystemLog::setCapture({});
        Environment::setForTesting(std::nullopt);
        Info::setForTesting(std::nullopt);
        QFile::remove(Defaults::standard().filePath());
    }
    // Writes past the setters, so it can store values of the wrong type, and it does not add to
    // posts.
    static void store(const QString &key, const QJsonValue &value) { Defaults::standard().set(key, value); }

    // Runs on for the whole test. Tests that make several writes compare a difference or work out
    // the expected total.
    int posts = 0;
    QStringList logged;
    QMetaObject::Connection connection;
};

// One row of the deployment table: the two sources as given, then the five readings expected from
// them.
struct Deployment
{
    const char *name;
    Env env;
    QJsonObject info;
    QString server, api;
    // Absent and empty are different answers here: nullopt means that no source brings a key,
    // QString() that one brings an empty key.
    std::optional<QString> appKey;
    bool showDebug, cloudAPI;
};

}

TEST_F(DebugFlagsTest, DeploymentChains)
{
    const QString dflt = QStringLiteral("http://127.0.0.1:8787/");
    const QString env = QStringLiteral("http://env.example/");
    const QString info = QStringLiteral("https://info.example/");
    // The address and key readings take the environment before Info, and a missing API address
    // falls back to the server's. showDebug is no such chain: a "1" in either source switches it
    // on, so "0" in the environment does not overrule Info. In these rows cloudAPI is true where
    // an API address or app key is present, even an empty or unusable one in the environment,
    // while an empty text in Info counts as absent. A server address alone leaves it false.
    const Deployment cases[] = {
        {"nothing set", {}, {}, dflt, dflt, std::nullopt, false, false},
        {"environment wins", {{"MEME_SERVER", env}, {"MEME_API", env}, {"MEME_APP_KEY", "k"}, {"MEME_DEBUG", "1"}},
         {{"MemeCDNBase", info}, {"MemeAPIBase", info}, {"MemeAppKey", "i"}, {"MemeDebug", "0"}},
         env, env, QStringLiteral("k"), true, true},
        {"Info.json next", {}, {{"MemeCDNBase", info}, {"MemeAPIBase", info}, {"MemeAppKey", "i"}, {"MemeDebug", "1"}},
         info, info, QStringLiteral("i"), true, true},
        {"api follows the server", {{"MEME_SERVER", env}}, {}, env, env, std::nullopt, false, false},
        {"present but empty", {{"MEME_API", ""}, {"MEME_APP_KEY", ""}, {"MEME_DEBUG", ""}}, {}, dflt, dflt, QString(), false, true},
        {"MEME_DEBUG 0 does not switch Info's 1 off", {{"MEME_DEBUG", "0"}}, {{"MemeDebug", "1"}}, dflt, dflt, std::nullopt, true, false},
        {"Info values that are not non-empty texts count as absent", {},
         {{"MemeCDNBase", 7}, {"MemeAPIBase", ""}, {"MemeAppKey", ""}, {"MemeDebug", true}}, dflt, dflt, std::nullopt, false, false},
        {"unusable addresses fall to the next source", {{"MEME_SERVER", ""}, {"MEME_API", "not a url"}},
         {{"MemeCDNBase", "ftp://files.example/"}, {"MemeAPIBase", info}}, dflt, info, std::nullopt, false, true},
    };
    // The log is not cleared between rows, so the count after the loop is the sum over the table:
    // the empty MEME_API of "present but empty" gives one line, and the last row gives three, for
    // its empty MEME_SERVER, "not a url" and the ftp address. Values that count as absent add
    // nothing.
    for (const Deployment &c : cases) {
        SCOPED_TRACE(c.name);
        Environment::setForTesting(c.env);
        Info::setForTesting(c.info);
        EXPECT_EQ(DebugFlags::serverURL(), QUrl(c.server));
        EXPECT_EQ(DebugFlags::apiURL(), QUrl(c.api));
        EXPECT_EQ(DebugFlags::appKey(), c.appKey);
        EXPECT_EQ(DebugFlags::showDebug(), c.showDebug);
        EXPECT_EQ(DebugFlags::cloudAPI(), c.cloudAPI);
    }
    // Passed-over addresses are named once each, without their text.
    EXPECT_EQ(logged.size(), 4) << logged.join(u'\n').toStdString();
    // A log line may name the setting that was passed over but must not quote its value.
    for (const QString &line : logged)
        EXPECT_FALSE(line.contains(QStringLiteral("not a url")) || line.contains(QStringLiteral("ftp:")));
}

// Eight threads race for the first reading, so creating and storing the ID has to be one step: if
// two threads both found it missing, two different IDs would be handed out.
TEST_F(DebugFlagsTest, InstallIDIsCreatedOnceAndKept)
{
    // Sized before the threads start: each writes its own element and the vector does not
    // reallocate, so no lock is needed.
    std::vector<QString> ids(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop variable changes while the threads run.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { ids[i] = DebugFlags::installID(); });
    for (auto &t : threads)
        t.join();
    // Lower-case hex without braces: 8 + 4 + 4 + 4 + 12 digits and 4 hyphens make the 36
    // characters expected further down.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(ids[0]).hasMatch()) << ids[0].toStdString();
    EXPECT_EQ(std::set<QString>(ids.begin(), ids.end()).size(), 1u);
    EXPECT_EQ(DebugFlags::installID(), ids[0]);
    // The ID handed out is also the one stored, so a later start of the program finds it again.
    EXPECT_EQ(Defaults::standard().value(QStringLiteral("installID")).toString(), ids[0]);

    store(QStringLiteral("installID"), QString()); // any stored text, even empty, is kept
    EXPECT_EQ(DebugFlags::installID(), QString());
    store(QStringLiteral("installID"), 12); // another type is replaced
    EXPECT_EQ(DebugFlags::installID().size(), 36);
    // Neither creating nor replacing the ID counts as a settings change for listeners.
    EXPECT_EQ(posts, 0);
}

TEST_F(DebugFlagsTest, HotKeyReadings)
{
    struct Case
    {
        const char *name;
        QJsonObject stored;
        DebugFlags::HotKeyCombo expected;
    };
    // The combination expected whenever the stored one is refused as a whole.
    const DebugFlags::HotKeyCombo dflt{46, 4096, QStringLiteral("Ctrl+M")};
    // Two kinds of bad input are told apart. A label that is missing or no text, or a number
    // outside 0 to 4294967295, discards the whole combination. A number that is missing, a Boolean
    // or unreadable text becomes 0 and the rest is kept. So mods of -1 give the default, while
    // code "x" with mods 4096 gives {0, 4096}.
    const Case cases[] = {
        {"absent", {}, dflt},
        {"complete", {{"hotKeyCode", 49}, {"hotKeyMods", 2048}, {"hotKeyLabel", "Alt+Space"}}, {49, 2048, QStringLiteral("Alt+Space")}},
        {"code without label", {{"hotKeyCode", 49}, {"hotKeyMods", 2048}}, dflt},
        {"label not a text", {{"hotKeyCode", 49}, {"hotKeyMods", 2048}, {"hotKeyLabel", 5}}, dflt},
        {"mods absent read as 0", {{"hotKeyCode", 49}, {"hotKeyLabel", "Space"}}, {49, 0, QStringLiteral("Space")}},
        {"a Boolean reads as 0", {{"hotKeyCode", true}, {"hotKeyMods", true}, {"hotKeyLabel", "?"}}, {0, 0, QStringLiteral("?")}},
        {"integers as texts", {{"hotKeyCode", "46"}, {"hotKeyMods", "768"}, {"hotKeyLabel", "Super+Shift+M"}}, {46, 768, QStringLiteral("Super+Shift+M")}},
        {"garbage code reads as 0", {{"hotKeyCode", "x"}, {"hotKeyMods", 4096}, {"hotKeyLabel", "Ctrl+?"}}, {0, 4096, QStringLiteral("Ctrl+?")}},
        {"negative mods", {{"hotKeyCode", 46}, {"hotKeyMods", -1}, {"hotKeyLabel", "Ctrl+M"}}, dflt},
        {"code above 32 bits", {{"hotKeyCode", 4294967296.0}, {"hotKeyMods", 0}, {"hotKeyLabel", "X"}}, dflt},
        {"largest 32-bit values", {{"hotKeyCode", 4294967295.0}, {"hotKeyMods", 4294967295.0}, {"hotKeyLabel", "X"}},
         {4294967295u, 4294967295u, QStringLiteral("X")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the row without a file, so that a key it leaves out is really absent: the label
        // from "complete" would otherwise turn "code without label" into a valid combination.
        QFile::remove(Defaults::standard().filePath());
        Defaults::standard().setValues(c.stored);
        EXPECT_EQ(DebugFlags::hotKey(), c.expected);
    }
}

TEST_F(DebugFlagsTest, PresetsRoundTripAndPostOnce)
{
    const auto &presets = DebugFlags::HotKeyCombo::presets();
    QStringList labels;
    for (const auto &p : presets)
        labels << p.label;
    // The order matters as well as the content: presets[0] has to equal a default-constructed
    // combination.
    EXPECT_EQ(labels, (QStringList{"Ctrl+M", "Ctrl+Alt+M", "Ctrl+Alt+Space", "Alt+Space", "Super+Shift+M"}));
    EXPECT_EQ(presets[0], DebugFlags::HotKeyCombo{});
    // Keeps step with posts: a combination is stored under three keys, yet setting it may signal
    // just once. The first preset equals the default and still posts.
    int n = 0;
    for (const auto &p : presets) {
        DebugFlags::setHotKey(p);
        EXPECT_EQ(posts, ++n);
        EXPECT_EQ(DebugFlags::hotKey(), p);
    }
    // The setter writes numbers, even though the reader also accepts integers as texts.
    EXPECT_TRUE(Defaults::standard().value(QStringLiteral("hotKeyMods")).isDouble());
}

TEST_F(DebugFlagsTest, NumberSettingsReadWholeNumbersOnly)
{
    struct Case
    {
        QJsonValue stored;
        qint64 cacheMB;
        int restoreDelayMs;
    };
    // Both settings get the same stored value. A whole number may be written as 250.0, but 250.5,
    // the text "250" and true fall back to the defaults of 500 and 600. 1e15 is whole and still
    // refused by both, so there is an upper limit too.
    const Case cases[] = {
        {QJsonValue(QJsonValue::Undefined), 500, 600},
        {250, 250, 250},
        {250.0, 250, 250},
        {250.5, 500, 600},
        {QStringLiteral("250"), 500, 600},
        {true, 500, 600},
        // A negative cap is ours to refuse; a negative delay reads as stored.
        {-5, 500, -5},
        {1e15, 500, 600},
        {0, 0, 0},
    };
    for (const Case &c : cases) {
        store(QStringLiteral("cacheMB"), c.stored);
        store(QStringLiteral("restoreDelayMs"), c.stored);
        EXPECT_EQ(DebugFlags::cacheMB(), c.cacheMB) << c.stored.toVariant().toString().toStdString();
        EXPECT_EQ(DebugFlags::restoreDelayMs(), c.restoreDelayMs) << c.stored.toVariant().toString().toStdString();
    }
    DebugFlags::setCacheMB(1000);
    DebugFlags::setRestoreDelayMs(900);
    EXPECT_EQ(DebugFlags::cacheMB(), 1000);
    EXPECT_EQ(DebugFlags::restoreDelayMs(), 900);
    // Just the two setter calls count; the raw stores in the loop do not post.
    EXPECT_EQ(posts, 2);
}

TEST_F(DebugFlagsTest, PayloadReadings)
{
    // Letters match exactly: "A" is not "a" and falls back to b, like an unknown letter, a number
    // or an absent key.
    const std::pair<QJsonValue, DragPayload> drags[] = {
        {QJsonValue(QJsonValue::Undefined), DragPayload::b}, {"a", DragPayload::a}, {"b", DragPayload::b},
        {"c", DragPayload::c}, {"z", DragPayload::b}, {"A", DragPayload::b}, {1, DragPayload::b},
    };
    for (const auto &[stored, expected] : drags) {
        store(QStringLiteral("dragPayload"), stored);
        EXPECT_EQ(DebugFlags::dragPayload(), expected) << stored.toString().toStdString();
    }
    const std::pair<QJsonValue, PastePayload> pastes[] = {
        {QJsonValue(QJsonValue::Undefined), PastePayload::pngOnly}, {"pngTiff", PastePayload::pngTiff},
        {"fileURLPng", PastePayload::fileURLPng}, {"jpegOnly", PastePayload::jpegOnly},
        {"PNGONLY", PastePayload::pngOnly}, {"JPEGONLY", PastePayload::pngOnly}, {true, PastePayload::pngOnly},
    };
    for (const auto &[stored, expected] : pastes) {
        store(QStringLiteral("pastePayload"), stored);
        EXPECT_EQ(DebugFlags::pastePayload(), expected) << stored.toString().toStdString();
    }
    for (DragPayload p : {DragPayload::a, DragPayload::b, DragPayload::c}) {
        DebugFlags::setDragPayload(p);
        EXPECT_EQ(DebugFlags::dragPayload(), p);
    }
    // Sets the value the loop ended on. It is counted below all the same, so a write posts even if
    // nothing changes.
    DebugFlags::setDragPayload(DragPayload::c);
    EXPECT_EQ(Defaults::standard().value(QStringLiteral("dragPayload")), QJsonValue(QStringLiteral("c")));
    for (PastePayload p : {PastePayload::pngOnly, PastePayload::pngTiff, PastePayload::fileURLPng, PastePayload::jpegOnly}) {
        DebugFlags::setPastePayload(p);
        EXPECT_EQ(DebugFlags::pastePayload(), p);
    }
    // 3 drag values, 1 repeated drag value and 4 paste values make 8.
    EXPECT_EQ(posts, 8);
}

TEST_F(DebugFlagsTest, PngCopyRule)
{
    // A PNG copy is needed unless pasting uses the JPEG alone and dragging uses a or c. With
    // jpegOnly, drag payload b is what still asks for it.
    const std::tuple<PastePayload, DragPayload, bool> cases[] = {
        {PastePayload::pngOnly, DragPayload::a, true},   {PastePayload::jpegOnly, DragPayload::b, true},
        {PastePayload::jpegOnly, DragPayload::a, false}, {PastePayload::jpegOnly, DragPayload::c, false},
        {PastePayload::fileURLPng, DragPayload::c, true},
    };
    for (const auto &[paste, drag, expected] : cases) {
        DebugFlags::setPastePayload(paste);
        DebugFlags::setDragPayload(drag);
        EXPECT_EQ(DebugFlags::preparesPngCopy(), expected);
    }
}

TEST_F(DebugFlagsTest, BooleansAndWhichWritesPost)
{
    using Getter = bool (*)();
    using Setter = bool (*)(bool);
    struct Flag
    {
        const char *key;
        Getter get;
        Setter set;
        // Whether the setter signals the change. onboarded and tourSeen are written silently.
        bool posts;
    };
    const Flag flags[] = {
        {"stressIndex", DebugFlags::stressIndex, DebugFlags::setStressIndex, true},
        {"activatingMode", DebugFlags::activatingMode, DebugFlags::setActivatingMode, true},
        {"shareUsage", DebugFlags::shareUsage, DebugFlags::setShareUsage, true},
        {"semanticSearch", DebugFlags::semanticSearch, DebugFlags::setSemanticSearch, true},
        {"onboarded", DebugFlags::onboarded, DebugFlags::setOnboarded, false},
        {"tourSeen", DebugFlags::tourSeen, DebugFlags::setTourSeen, false},
    };
    for (const Flag &f : flags) {
        SCOPED_TRACE(f.key);
        EXPECT_FALSE(f.get());
        // The text "YES" counts as true, while an array is false even with true inside. The array
        // also leaves the flag off for the toggle that follows.
        store(QString::fromLatin1(f.key), QStringLiteral("YES"));
        EXPECT_TRUE(f.get());
        store(QString::fromLatin1(f.key), QJsonArray{true});
        EXPECT_FALSE(f.get());
        // The count runs on over the flags, so the difference is what belongs to this one.
        const int before = posts;
        f.set(!f.get()); // a menu toggle
        EXPECT_TRUE(f.get());
        // Whatever type was stored before, the setter leaves a real JSON Boolean.
        EXPECT_EQ(Defaults::standard().value(QString::fromLatin1(f.key)), QJsonValue(true));
        EXPECT_EQ(posts - before, f.posts ? 1 : 0);
    }
}

TEST_F(DebugFlagsTest, AWriteThatFailsIsReportedLoggedAndStillPosts)
{
    // Needs to succeed, so that there is a file whose bytes can be compared after the failed
    // writes.
    ASSERT_TRUE(DebugFlags::setCacheMB(250));
    const QByteArray before = readAll(Defaults::standard().filePath());
    logged.clear();
    const int postsBefore = posts;
    {
        // Writes fail as long as this object lives; the end of the block makes room again for the
        // write further down.
        const FullDisk full;
        EXPECT_FALSE(DebugFlags::setCacheMB(750));
        EXPECT_FALSE(DebugFlags::setHotKey(DebugFlags::HotKeyCombo::presets()[2]));
        EXPECT_FALSE(DebugFlags::setTourSeen(true));
    }
    // Three writes failed but two post: setTourSeen is silent whether or not it succeeds. The log
    // gets a line for each of the three.
    EXPECT_EQ(posts - postsBefore, 2);
    ASSERT_EQ(logged.size(), 3);
    EXPECT_TRUE(logged[0].startsWith("the user defaults could not be saved")) << logged[0].toStdString();
    // The failed writes left the old file byte for byte, not cut short or half replaced.
    EXPECT_EQ(readAll(Defaults::standard().filePath()), before);
    // This process keeps what was set; the next write saves it all.
    EXPECT_EQ(DebugFlags::cacheMB(), 750);
    ASSERT_TRUE(DebugFlags::setShareUsage(true));
    // A second object on the same path shows what is on disk; the shared one would also answer
    // from memory.
    Defaults reread(Defaults::standard().filePath());
    EXPECT_EQ(reread.value(QStringLiteral("cacheMB")), QJsonValue(750));
    EXPECT_EQ(reread.value(QStringLiteral("tourSeen")), QJsonValue(true));
}

// A text is handed out as stored, and a missing key is nullopt. A number is not turned into text:
// 42 gives nullopt, not "42".
TEST_F(DebugFlagsTest, SearchServerTexts)
{
    EXPECT_EQ(DebugFlags::searchURL(), std::nullopt);
    store(QStringLiteral("searchURL"), QStringLiteral("https://search.example"));
    store(QStringLiteral("searchKey"), 42);
    EXPECT_EQ(DebugFlags::searchURL(), QStringLiteral("https://search.example"));
    EXPECT_EQ(DebugFlags::searchKey(), std::nullopt);
}

TEST_F(DebugFlagsTest, PostsOnTheWritersThread)
{
    std::thread::id seen;
    // The direct connection is essential: with the notifier as context, the default type would
    // queue the call for the notifier's thread and seen would still be unset when the setter
    // returns.
    const auto c = QObject::connect(&DebugFlags::notifier(), &DebugFlags::Notifier::DebugFlagsDidChange,
                                    &DebugFlags::notifier(), [&] { seen = std::this_thread::get_id(); },
                                    Qt::DirectConnection);
    std::thread::id writer;
    std::thread t([&] {
        writer = std::this_thread::get_id();
        DebugFlags::setShareUsage(true);
        EXPECT_EQ(seen, writer); // already delivered when the write returns
    });
    t.join();
    // The lambda refers to a local variable, so the connection must not outlive this test.
    QObject::disconnect(c);
}

TEST_F(DebugFlagsTest, GarbageSettingsFileGivesEveryDefault)
{
    // The first text is cut off, the second is valid JSON but no object. Nothing is salvaged from
    // either: the 250 in the first does not show up as cacheMB.
    for (const QByteArray &bytes : {QByteArray("{\"cacheMB\": 250,"), QByteArray("[\"tourSeen\", true]")}) {
        QFile file(Defaults::standard().filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_EQ(DebugFlags::cacheMB(), 500);
        EXPECT_EQ(DebugFlags::restoreDelayMs(), 600);
        EXPECT_EQ(DebugFlags::hotKey(), DebugFlags::HotKeyCombo{});
        EXPECT_EQ(DebugFlags::dragPayload(), DragPayload::b);
        EXPECT_EQ(DebugFlags::pastePayload(), PastePayload::pngOnly);
        EXPECT_FALSE(DebugFlags::tourSeen());
        EXPECT_EQ(DebugFlags::searchURL(), std::nullopt);
        DebugFlags::setTourSeen(true); // the first write replaces the file and keeps the old one aside
        EXPECT_TRUE(DebugFlags::tourSeen());
        // Removes the copy put aside as well, so the second round starts as clean as the first.
        QFile::remove(Defaults::standard().filePath() + QStringLiteral(".bad"));
        QFile::remove(Defaults::standard().filePath());
    }
}
