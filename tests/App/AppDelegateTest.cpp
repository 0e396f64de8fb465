/*
 * Drives a whole AppDelegate through its start against a fake server and checks what the picker
 * shows, what lands on disk and which events and log lines appear. The fixture points the program
 * at that server; a test sets the replies and the stored files first, then calls start() and spins
 * the event loop. Loading goes on after start() has returned, so results are awaited by condition
 * and not by a fixed delay. Tests that start twice reset the delegate in between, while the
 * server's request counts and the logged events run on across both starts.
 */
#include "App/AppDelegate.h"

#include "Debug/DebugFlags.h"
#include "Insert/Toast.h"
#include "Panel/PanelController.h"
#include "Panel/PickerPanel.h"
#include "Platform/Environment.h"
#include "Platform/Paths.h"
#include "Platform/SerialQueue.h"
#include "Platform/SystemLog.h"
#include "Search/CollectionIndex.h"
#include "Search/LocalIndex.h"
#include "UI/Model/PickerFixture.h"
#include "UI/Picker/PickerView.h"
#include "UI/Picker/SearchField.h"
#include "support/Events.h"
#include "support/FakeServer.h"
#include "support/Files.h"
#include "support/FullDisk.h"
#include "support/FreshStart.h"
#include "support/Spin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <future>
#include <mutex>

namespace {

// Built with Meme's own encoder, so equal lists give equal bytes. Tests rely on that when they
// hash a body to get its signature or compare a stored file with the reply.
QByteArray catalogueJSON(const QList<Meme> &memes)
{
    nlohmann::json array = nlohmann::json::array();
    for (const Meme &m : memes)
        array.push_back(m.encode());
    return QByteArray::fromStdString(array.dump());
}

// One collection whose cover is "<id>-1", the id that stickersJSON gives its single sticker: "c2"
// here goes with the sticker "c2-1" there. The count of 1 matches that sticker too.
QByteArray collectionsJSON(const QString &id, const QString &name)
{
    CollectionInfo c;
    c.id = id;
    c.name = name;
    c.name_en = name;
    c.cover = id + "-1";
    c.count = 1;
    c.owner = "server";
    c.source = "server";
    return QByteArray::fromStdString(nlohmann::json::array({c.encode()}).dump());
}

QByteArray stickersJSON(const QString &collection)
{
    Meme s = meme(collection + "-1", "sticker");
    s.collection_id = collection;
    return catalogueJSON({s});
}

class AppDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        returningStart();
        Environment::setForTesting(QHash<QString, QString>{{"MEME_SERVER", server.url().toString()}});
        // The capture may be called off the test's thread, so the list is written and read under
        // the same lock.
        SystemLog::setCapture([this](const QString &line) {
            std::lock_guard lock(linesLock);
            lines.append(line);
        });
    }
    void TearDown() override
    {
        // The delegate goes first, while the capture and the environment it uses are still in
        // place. Left to the fixture's destructor it would outlive `lines` and `linesLock`, which
        // are declared after it and so destroyed before it.
        delegate.reset();
        SystemLog::setCapture({});
        Environment::setForTesting(std::nullopt);
    }

    void start(const QStringList &arguments = {})
    {
        // The new delegate is constructed before the assignment destroys an old one. A test that
        // starts a second time therefore resets `delegate` first, or two would be alive at once on
        // the same files.
        delegate = std::make_unique<AppDelegate>(QStringList{"quodlin"} + arguments);
        delegate->applicationDidFinishLaunching();
    }
    PickerModel &model() { return delegate->controller()->model(); }
    // Compares whole lines, not parts of them: "index load failed" alone does not match "index
    // load failed: HTTP 500".
    bool logged(const QString &text)
    {
        std::lock_guard lock(linesLock);
        return lines.contains(text);
    }
    QString appFile(const QString &name) { return QDir(Paths::appSupport()).filePath(name); }

    FakeServer server;
    std::unique_ptr<AppDelegate> delegate;
    std::mutex linesLock;
    QStringList lines;
};

}

// The signature stored with the first answer lets the second start recognise the same body. Events
// add up over both starts, so entry 0 belongs to the first and entry 1 is the second's first load,
// which has to come from disk.
TEST_F(AppDelegateTest, ANewCatalogueIsStoredAndShownAndAnUnchangedOneIsNotRebuilt)
{
    const QByteArray body = catalogueJSON({meme("m1", "happy cat"), meme("m2", "sad dog")});
    server.reply("/index.json", {200, body});
    start();
    ASSERT_TRUE(spinUntil([&] { return model().hasIndex(); }));
    ASSERT_EQ(loggedEvents("index_loaded").size(), 1);
    EXPECT_EQ(loggedEvents("index_loaded")[0]["source"], "server");
    delegate.reset();

    // The next start shows the stored records and leaves them.
    start();
    ASSERT_TRUE(spinUntil([&] { return model().hasIndex(); }));
    // Counted over both starts: one request from each. Waiting for the second shows that the
    // server is still asked when the stored records are already on display.
    ASSERT_TRUE(spinUntil([&] { return server.count("/index.json") == 2; }));
    model().runSearch("cat");
    // value(0) gives a default record when the list is empty, so a search without results fails
    // the comparison instead of reading past the end.
    EXPECT_EQ(model().results().value(0).id, "m1");
    ASSERT_GE(loggedEvents("index_loaded").size(), 2);
    EXPECT_EQ(loggedEvents("index_loaded")[1]["source"], "disk");
}

TEST_F(AppDelegateTest, AHotKeyDuringASlowIndexOpenShowsTheLoadingStateThenTheResults)
{
    // The signature stored after a rebuild is the SHA-256 of the body in hex, so "kept" matches no
    // answer and the server's catalogue counts as new.
    ASSERT_TRUE(LocalIndex::open(appFile("index.sqlite"))->rebuild(QList<Meme>{meme("m1", "happy cat")}, "kept"));
    server.reply("/index.json", {200, catalogueJSON({meme("m1", "happy cat")})});
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    bool let = false;
    // A promise may be set once; a second set_value() throws. The flag lets the test and the scope
    // guard both call this, whichever comes first.
    const auto letGo = [&] {
        if (!std::exchange(let, true))
            release.set_value();
    };
    const auto atEnd = qScopeGuard(letGo); // also when an assertion ends the test early

    // Not start(): the opener has to be replaced between construction and launch. It holds its own
    // copy of the shared future and blocks on it, which keeps the index "opening" for as long as
    // the test wants.
    delegate = std::make_unique<AppDelegate>(QStringList{"quodlin"});
    delegate->openIndex = [released](const QString &path) {
        released.wait();
        return LocalIndex::open(path);
    };
    delegate->applicationDidFinishLaunching(); // returns while the index is still opening
    delegate->togglePanel(std::chrono::steady_clock::now());
    ASSERT_TRUE(delegate->controller()->isVisible());
    EXPECT_EQ(model().status(), "Loading index…");
    EXPECT_TRUE(model().results().isEmpty());

    // The panel was opened before there was an index, and no search is run here: the results have
    // to arrive in the open panel by themselves.
    letGo();
    ASSERT_TRUE(spinUntil([&] { return !model().results().isEmpty(); }));
    EXPECT_EQ(model().results()[0].id, "m1");
    EXPECT_TRUE(delegate->controller()->isVisible());
}

TEST_F(AppDelegateTest, AServerErrorKeepsTheOfflineCatalogue)
{
    ASSERT_TRUE(LocalIndex::open(appFile("index.sqlite"))->rebuild(QList<Meme>{meme("m1", "happy cat")}, "kept"));
    // The body is a valid, empty catalogue. Code that looked at the body and ignored the status
    // would rebuild the index with nothing in it, and the search for "cat" would come back empty.
    server.reply("/index.json", {500, "[]"});
    start();
    // Refused, or (as it once was) taken in by a rebuild.
    ASSERT_TRUE(spinUntil([&] { return logged("index load failed: HTTP 500") || loggedEvents("index_loaded").size() > 1; }));
    ASSERT_TRUE(model().hasIndex());
    model().runSearch("cat");
    EXPECT_EQ(model().results().value(0).id, "m1");
    delegate.reset();

    // Nothing was rebuilt: the next start still has the record.
    start();
    ASSERT_TRUE(spinUntil([&] { return model().hasIndex(); }));
    model().runSearch("cat");
    EXPECT_EQ(model().results().value(0).id, "m1");
}

// The stored signature equals that of the server's answer, yet the index holds no records. Judged
// by the signature alone the answer would pass as unchanged and the picker would stay empty, so an
// empty index has to take the catalogue in all the same.
TEST_F(AppDelegateTest, AStoredSignatureWithoutRecordsDoesNotHideTheServersCatalogue)
{
    const QByteArray body = catalogueJSON({meme("m1", "happy cat")});
    const QString signature = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    ASSERT_TRUE(LocalIndex::open(appFile("index.sqlite"))->rebuild(QList<Meme>{}, signature));
    server.reply("/index.json", {200, body});

    start();
    ASSERT_TRUE(spinUntil([&] { return model().hasIndex(); }));
    model().runSearch("cat");
    EXPECT_EQ(model().results().value(0).id, "m1");
    EXPECT_NE(model().status(), "Loading index…");
}

TEST_F(AppDelegateTest, ADamagedIndexIsKeptAsideAndRebuiltFromTheServersCatalogue)
{
    QDir().mkpath(Paths::appSupport());
    // 8192 bytes of 'x' lack the header of an SQLite file, so the file cannot be opened as a
    // database. The same bytes are looked for below in index.sqlite.bad, which shows it was set
    // aside whole and not overwritten.
    writeAll(appFile("index.sqlite"), QByteArray(8192, 'x'));
    server.reply("/index.json", {200, catalogueJSON({meme("m1", "happy cat")})});

    start();
    ASSERT_TRUE(spinUntil([&] { return model().hasIndex(); }));
    model().runSearch("cat");
    EXPECT_EQ(model().results().value(0).id, "m1");
    EXPECT_NE(model().status(), "Index failed to load. Is the server running?");
    EXPECT_EQ(readAll(appFile("index.sqlite.bad")), QByteArray(8192, 'x'));
    EXPECT_FALSE(logged("local index rebuild failed"));
}

TEST_F(AppDelegateTest, WithTheDiskFullTheStoredCatalogueIsSearchedAndTheUserToldSo)
{
    const QByteArray body = catalogueJSON({meme("m1", "happy cat"), meme("m2", "sad dog")});
    const QString signature = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    ASSERT_TRUE(LocalIndex::open(appFile("index.sqlite"))->rebuild({meme("m1", "happy cat")}, "older"));
    server.reply("/index.json", {200, body});
    {
        // The disk is full only while this object lives. It is made before the start, so opening
        // the index meets the full disk as well as the later rebuild, and the end of the block
        // gives the room back.
        const FullDisk full;
        start();
        ASSERT_TRUE(spinUntil([&] { return model().hasIndex(); }));
        EXPECT_EQ(Toast::currentText(), "The disk is full. Gorvane searches the memes it has and takes in new ones "
                                        "when there is room again.");
        ASSERT_TRUE(spinUntil([&] { return logged("local index rebuild failed"); }));
        // Searched after the rebuild has failed: the failure must leave the older record in place,
        // not a half-emptied index.
        model().runSearch("cat");
        EXPECT_EQ(model().results().value(0).id, "m1");
    }
    // With room again the next answer is taken in.
    delegate->applicationShouldHandleReopen();
    // The search is repeated at each poll, because the new catalogue may land at any time after
    // the reopen. "dog" matches only m2, which the stored index did not have.
    ASSERT_TRUE(spinUntil([&] {
        model().runSearch("dog");
        return model().results().value(0).id == "m2";
    }));
    // Read through a second opening of the file, so it shows what was written to disk and not what
    // the program holds in memory.
    EXPECT_EQ(LocalIndex::open(appFile("index.sqlite"))->signature(), signature);
}

TEST_F(AppDelegateTest, WithoutTheServerTheStatusSaysSoAndTheNextShowAsksAgain)
{
    // Nothing is stored here, so the failed request leaves the picker without an index and the
    // status has to explain it. With a stored catalogue the same failure would leave that one
    // searchable, as after the HTTP 500 above.
    server.reply("/index.json", {503});
    start();
    ASSERT_TRUE(spinUntil([&] { return model().status() == "Index failed to load. Is the server running?"; }));
    EXPECT_FALSE(model().hasIndex());

    server.reply("/index.json", {200, catalogueJSON({meme("m1", "happy cat")})});
    delegate->applicationShouldHandleReopen();
    EXPECT_TRUE(spinUntil([&] { return model().hasIndex(); }));
}

// The two files belong together: stickers name the collection they are in. The collections answer
// is cut off while the stickers answer is valid, so taking in just the good half would leave
// stickers of "c2" beside a list that knows only "c1". Both kept files must stay byte for byte.
TEST_F(AppDelegateTest, AnUndecodableAnswerNeverReplacesTheKeptCollections)
{
    const QByteArray keptCollections = collectionsJSON("c1", "Cats");
    const QByteArray keptStickers = stickersJSON("c1");
    writeAll(appFile("collections.json"), keptCollections);
    writeAll(appFile("stickers.json"), keptStickers);
    server.reply("/collections.json", {200, "[{\"id\": "});
    server.reply("/stickers.json", {200, stickersJSON("c2")});

    start();
    ASSERT_TRUE(spinUntil([&] { return logged("collections: decode failed"); }));
    ASSERT_TRUE(spinUntil([&] {
        return model().collectionIndex() && model().collectionIndex()->collections().size() == 1;
    }));
    EXPECT_EQ(model().collectionIndex()->collections()[0].id, "c1");
    EXPECT_EQ(readAll(appFile("collections.json")), keptCollections);
    EXPECT_EQ(readAll(appFile("stickers.json")), keptStickers);
}

TEST_F(AppDelegateTest, NewCollectionsAreKeptAndShown)
{
    server.reply("/collections.json", {200, collectionsJSON("c2", "Dogs")});
    server.reply("/stickers.json", {200, stickersJSON("c2")});
    start();
    ASSERT_TRUE(spinUntil([&] {
        return model().collectionIndex() && model().collectionIndex()->collections().size() == 1;
    }));
    // The files hold the server's bytes as they came, so they can be compared with the reply
    // directly.
    EXPECT_EQ(readAll(appFile("collections.json")), collectionsJSON("c2", "Dogs"));
    EXPECT_EQ(readAll(appFile("stickers.json")), stickersJSON("c2"));
}

TEST_F(AppDelegateTest, ASlowDecodeOfTheKeptCopiesNeverReplacesTheServersNewerAnswer)
{
    // Kept copies that take long to decode, and a small answer from the server.
    QList<Meme> many;
    // 100000 records against one in the server's answer make it likely that the decode of the kept
    // copies, begun first, ends last.
    for (int i = 0; i < 100000; ++i) {
        Meme s = meme(QStringLiteral("c1-%1").arg(i), "sticker with a longer text to decode");
        s.collection_id = "c1";
        many.append(s);
    }
    writeAll(appFile("collections.json"), collectionsJSON("c1", "Cats"));
    writeAll(appFile("stickers.json"), catalogueJSON(many));
    server.reply("/collections.json", {200, collectionsJSON("c2", "Dogs")});
    server.reply("/stickers.json", {200, stickersJSON("c2")});

    start();
    ASSERT_TRUE(spinUntil([&] {
        return model().collectionIndex() && model().collectionIndex()->collections().size() == 1
            && model().collectionIndex()->collections()[0].id == "c2";
    }));
    // Seeing "c2" once is not enough, as the slow decode could still come back and put "c1" in its
    // place. With no decode running, nothing is left that could do so.
    ASSERT_TRUE(spinUntil([&] { return delegate->collectionDecodesRunning() == 0; }));
    // A build of what the shell holds now, after every decode has come back.
    const qsizetype builds = loggedEvents("collections_loaded").size();
    delegate->applyCollections();
    ASSERT_TRUE(spinUntil([&] { return loggedEvents("collections_loaded").size() > builds; }));
    ASSERT_EQ(model().collectionIndex()->collections().size(), 1);
    EXPECT_EQ(model().collectionIndex()->collections()[0].id, "c2");
    EXPECT_EQ(readAll(appFile("collections.json")), collectionsJSON("c2", "Dogs"));
}

// The first build logs one event. The next two calls come back to back and must add one event
// together, not two, as the first of them is out of date before it is done. The last call brings
// the total to 3; had the overtaken build been reported too, it would be 4.
TEST_F(AppDelegateTest, OnlyTheNewestCollectionsBuildReachesThePicker)
{
    start();
    ASSERT_TRUE(spinUntil([&] { return loggedEvents("collections_loaded").size() == 1; }));
    delegate->applyCollections();
    delegate->applyCollections(); // overtakes the one before
    ASSERT_TRUE(spinUntil([&] { return loggedEvents("collections_loaded").size() == 2; }));
    delegate->applyCollections();
    ASSERT_TRUE(spinUntil([&] { return loggedEvents("collections_loaded").size() >= 3; }));
    EXPECT_EQ(loggedEvents("collections_loaded").size(), 3);
}

TEST_F(AppDelegateTest, TogglingTheStressIndexBackAndForthRebuildsCleanly)
{
    QList<Meme> stress;
    for (int i = 0; i < 2000; ++i)
        stress.append(meme(QString("s%1").arg(i), QString("stress word %1").arg(i)));
    server.reply("/index_stress.json", {200, catalogueJSON(stress)});
    server.reply("/index.json", {200, catalogueJSON({meme("m1", "happy cat")})});
    start();
    for (bool on : {true, false, true}) {
        DebugFlags::setStressIndex(on);
        // Without this the observer could find just the last value, and the switches in between
        // would start no load.
        QCoreApplication::processEvents(); // the observer runs between the toggles
    }
    // Whichever answer lands last, the stress catalogue ends up shown, from
    // the server or from the file an earlier answer rebuilt.
    EXPECT_TRUE(spinUntil([&] {
        // "stress" is in each of the 2000 generated texts and not in "happy cat", so a result
        // proves which catalogue is shown.
        model().runSearch("stress");
        return !model().results().isEmpty();
    }));
    EXPECT_FALSE(logged("local index rebuild failed"));
    // Puts the flag back for the tests that follow. The checks above are EXPECT and not ASSERT, so
    // a failed one still lets the test get here.
    DebugFlags::setStressIndex(false);
}

TEST_F(AppDelegateTest, AStartWithAQueryShowsTheWordSearchedAndInTheField)
{
    start({"--show", "--query", "cat"});
    ASSERT_TRUE(spinUntil([&] { return model().query() == "cat"; }));
    EXPECT_TRUE(delegate->controller()->isVisible());
    // A static_cast does no check at run time: this holds as long as the panel's content is a
    // PickerView. The assertion after it catches only a null pointer.
    const auto *view = static_cast<const PickerView *>(delegate->controller()->panel().content());
    ASSERT_TRUE(view);
    EXPECT_TRUE(spinUntil([&] { return view->searchField()->text() == "cat"; }));
}

TEST_F(AppDelegateTest, ALaterStartsOptionsReachTheRunningProgram)
{
    start();
    ASSERT_TRUE(spinUntil([&] { return delegate->controller()->isVisible(); }));
    // The start itself has shown the panel. Hidden again, it can be visible below only because of
    // reopen().
    delegate->controller()->hide();

    StartOptions show;
    show.show = true;
    show.query = "cat";
    delegate->reopen(show);
    EXPECT_TRUE(delegate->controller()->isVisible());
    EXPECT_EQ(model().query(), "cat");
    EXPECT_FALSE(delegate->onboarding().window());

    StartOptions welcome;
    welcome.onboarding = true;
    delegate->controller()->hide();
    // The onboarding replaces the picker: its window exists and the panel stays hidden, although a
    // plain start shows the panel.
    delegate->reopen(welcome);
    EXPECT_TRUE(delegate->onboarding().window());
    EXPECT_FALSE(delegate->controller()->isVisible());
}

TEST_F(AppDelegateTest, WithoutX11TheHotKeyIsRefusedOnceWithTheSessionToast)
{
    start();
    ASSERT_EQ(loggedEvents("hotkey_registered").size(), 1);
    EXPECT_EQ(loggedEvents("hotkey_registered")[0]["ok"], false);
    EXPECT_EQ(Toast::currentText(), AppDelegate::noGlobalKeysText());
    // The refused combination is remembered, which is how a later settings change knows not to try
    // it again.
    EXPECT_EQ(delegate->refusedHotKey(), DebugFlags::hotKey());

    // Another setting's change does not try the refused combination again...
    DebugFlags::setShareUsage(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(loggedEvents("hotkey_registered").size(), 1);
    // ...the user's own choice does.
    delegate->chooseHotKey(DebugFlags::hotKey());
    // The combination chosen is the one already set, so no setting changes; the attempt has to
    // come from the choice itself.
    EXPECT_EQ(loggedEvents("hotkey_registered").size(), 2);
}

TEST_F(AppDelegateTest, UnreadableSettingsAreToldOnceAndKept)
{
    writeAll(Defaults::standard().filePath(), "{not json");
    start();
    EXPECT_EQ(Toast::currentText(), AppDelegate::badSettingsText());
    EXPECT_TRUE(logged("the user defaults are not a JSON object, the built-in ones are used: "
                       + Defaults::standard().filePath()));
    // The first setting written keeps the bad file aside.
    DebugFlags::setShareUsage(false);
    const QDir folder = QFileInfo(Defaults::standard().filePath()).dir();
    const QStringList kept = folder.entryList({"defaults.json.bad-*"}, QDir::Files);
    // Must hold before kept[0] is read, and also shows that the one write made one copy.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readAll(folder.filePath(kept[0])), "{not json");
    QFile::remove(folder.filePath(kept[0]));

    // The write above has replaced the bad file with a readable one, so the second start has
    // nothing to report.
    delegate.reset();
    start();
    EXPECT_NE(Toast::currentText(), AppDelegate::badSettingsText());
}
