// The main road: the real program, the development server and a target
// application on one X display. Hot key, type, Return: the image arrives in
// the target and the user's clipboard comes back.
#include "Settings/DebugFlags.h"
#include "Desktop.h"
#include "HotKey/HotKey.h"
#include "Program.h"
#include "support/Events.h"
#include "Store/MemeStore.h"
#include "support/ClosedPort.h"
#include "support/Files.h"
#include "support/FreshStart.h"
#include "support/Spin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

class MainRoadE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(E2e::waitForWindowManager());
        // Each run starts as a first start: no index, no kept files, no log.
        returningStart();
        DebugFlags::setRestoreDelayMs(300);
    }

    static void key(const QString &chord) { E2e::run("xdotool", {"key", "--clearmodifiers", chord}); }
    static void type(const QString &text) { E2e::run("xdotool", {"type", "--delay", "40", text}); }
    static bool waitForEvents(const QString &name, qsizetype count)
    {
        return spinUntil([&] { return loggedEvents(name).size() >= count; }, 30000);
    }

    // The sample catalogue as the server has it.
    static QJsonArray catalogue()
    {
        return QJsonDocument::fromJson(readAll(QDir(E2e::DevServer::dataDir()).filePath("index.json"))).array();
    }
    // A word of the first record, which the catalogue surely holds.
    static QString sampleWord()
    {
        return catalogue()[0].toObject()["keywords"].toArray()[0].toString().section(' ', 0, 0).toLower();
    }
    // The first start's welcome window, brought in front of the target.
    static bool activateWelcome(E2e::Program &program, const E2e::Target &target)
    {
        const QStringList welcome = {"search", "--onlyvisible", "--pid", QString::number(program.process().processId()),
                                     "--name", "^Gorvane$", "windowactivate"};
        return E2e::activateUntil(welcome, [&] { return !target.isActive(); });
    }
    static QJsonObject record(const QString &id)
    {
        for (const QJsonValue &v : catalogue())
            if (v["id"] == id)
                return v.toObject();
        return {};
    }
};

}

TEST_F(MainRoadE2E, HotKeyTypeReturnPastesTheImageAndTheUsersClipboardComesBack)
{
    E2e::DevServer server;
    ASSERT_TRUE(server.isServing());
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    E2e::setClipboard("UTF8_STRING", "the user's words");

    E2e::Program program(server.url());
    // The greeting opens the panel by itself once the catalogue is in.
    ASSERT_TRUE(waitForEvents("panel_shown", 1));
    ASSERT_TRUE(waitForEvents("index_loaded", 1));
    EXPECT_EQ(loggedEvents("hotkey_registered").value(0)["ok"], true);
    ASSERT_TRUE(spinUntil([&] { return program.panelVisible(); }));
    key("Escape");
    ASSERT_TRUE(spinUntil([&] { return !program.panelVisible(); })) << program.errors().toStdString();

    // 1. The hot key shows the panel over the target, which keeps the focus.
    key("ctrl+m");
    ASSERT_TRUE(waitForEvents("panel_shown", 2));
    EXPECT_TRUE(program.panelVisible());
    EXPECT_EQ(loggedEvents("panel_shown")[1]["target"], "e2e_target");
    EXPECT_TRUE(target.isActive());

    // 2. A word of the sample catalogue narrows the grid.
    const QString word = sampleWord();
    ASSERT_FALSE(word.isEmpty());
    type(word);
    ASSERT_TRUE(spinUntil([&] {
        const auto searches = loggedEvents("search");
        return !searches.isEmpty() && searches.last()["q"] == word;
    }));
    const QJsonObject search = loggedEvents("search").last();
    EXPECT_GT(search["results"].toInt(), 0);
    EXPECT_LT(search["results"].toInt(), catalogue().size());
    E2e::screenshot("mainroad-typed");

    // 3. Return pastes exactly the selected record's image, as PNG.
    key("Return");
    ASSERT_TRUE(waitForEvents("insert", 1));
    const QString id = loggedEvents("insert")[0]["id"].toString();
    const QJsonObject picked = record(id);
    ASSERT_FALSE(picked.isEmpty()) << id.toStdString();
    EXPECT_TRUE(QString::fromUtf8(QJsonDocument(picked).toJson()).toLower().contains(word)) << id.toStdString();
    const auto expected = MemeStore::pngData(QDir(E2e::DevServer::dataDir()).filePath(picked["full"].toString()));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(target.waitForFile("pasted.png"), *expected);
    ASSERT_TRUE(waitForEvents("paste", 1));
    EXPECT_EQ(loggedEvents("paste")[0]["clipboard_restored"], true);
    EXPECT_EQ(E2e::clipboard("UTF8_STRING"), "the user's words");
    EXPECT_FALSE(program.panelVisible());

    // 4. Escape hides; a second start reopens the panel and ends at once.
    key("ctrl+m");
    ASSERT_TRUE(waitForEvents("panel_shown", 3));
    ASSERT_TRUE(spinUntil([&] { return program.panelVisible(); }));
    key("Escape");
    EXPECT_TRUE(spinUntil([&] { return !program.panelVisible(); }));
    EXPECT_EQ(E2e::run(E2e::Program::path(), {}).exitCode, 0);
    ASSERT_TRUE(waitForEvents("panel_shown", 4));
    EXPECT_TRUE(program.panelVisible());

    // Quitting leaves no process and no socket behind.
    EXPECT_TRUE(QFileInfo::exists(E2e::Program::socketPath()));
    EXPECT_TRUE(program.quit()) << program.errors().toStdString();
    EXPECT_FALSE(QFileInfo::exists(E2e::Program::socketPath()));
    EXPECT_FALSE(program.panelVisible());
}

TEST_F(MainRoadE2E, StartTheTourOnTheWelcomeWindowLeavesThePanelOpenForTyping)
{
    DebugFlags::setOnboarded(false);
    DebugFlags::setTourSeen(false);
    E2e::DevServer server;
    ASSERT_TRUE(server.isServing());
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    E2e::Program program(server.url());
    ASSERT_TRUE(waitForEvents("index_loaded", 1));
    ASSERT_TRUE(activateWelcome(program, target));

    // Return on the welcome window presses its Start the tour button.
    key("Return");
    ASSERT_TRUE(waitForEvents("panel_shown", 1));
    // The welcome window goes and the window manager hands the focus back to
    // the target: the panel stays, and what the user types reaches it.
    ASSERT_TRUE(spinUntil([&] { return target.isActive(); }));
    const QString word = sampleWord();
    type(word);
    EXPECT_TRUE(spinUntil([&] {
        const auto searches = loggedEvents("search");
        return !searches.isEmpty() && searches.last()["q"] == word;
    }));
    E2e::screenshot("mainroad-tour-started");
    EXPECT_TRUE(program.panelVisible());
    EXPECT_TRUE(program.quit());
}

TEST_F(MainRoadE2E, SigtermEndsTheProgramWhileTheWelcomeWindowIsUp)
{
    DebugFlags::setOnboarded(false);
    E2e::DevServer server;
    ASSERT_TRUE(server.isServing());
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    E2e::Program program(server.url());
    // The welcome window refuses to be closed, which must not keep a logout
    // (or the tray's Quit) from ending the program.
    ASSERT_TRUE(activateWelcome(program, target));
    EXPECT_TRUE(program.quit()) << program.errors().toStdString();
    EXPECT_FALSE(QFileInfo::exists(E2e::Program::socketPath()));
}

TEST_F(MainRoadE2E, WithTheServerDownItStartsAndRecoversWhenTheServerComesBack)
{
    ClosedPort closed;
    const QString address = closed.url();
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    E2e::Program program(address);
    ASSERT_TRUE(waitForEvents("panel_shown", 1));
    ASSERT_TRUE(spinUntil([&] { return program.errors().contains("index load failed"); }));
    EXPECT_TRUE(loggedEvents("index_loaded").isEmpty());
    E2e::screenshot("mainroad-no-server");

    closed.release();
    E2e::DevServer server(closed.port());
    ASSERT_TRUE(server.isServing());
    ASSERT_TRUE(spinUntil([&] { return program.panelVisible(); }));
    key("ctrl+m"); // hides the greeting's panel
    ASSERT_TRUE(spinUntil([&] { return !program.panelVisible(); }));
    key("ctrl+m"); // shows it again, and asks the server again
    // Typing reaches the panel once it holds the keyboard, which it says by
    // logging its showing.
    ASSERT_TRUE(waitForEvents("panel_shown", 2));
    ASSERT_TRUE(waitForEvents("index_loaded", 1));
    EXPECT_EQ(loggedEvents("index_loaded")[0]["source"], "server");
    const QString word = sampleWord();
    type(word);
    ASSERT_TRUE(spinUntil([&] {
        const auto searches = loggedEvents("search");
        return !searches.isEmpty() && searches.last()["q"] == word && searches.last()["results"].toInt() > 0;
    }));
    EXPECT_TRUE(program.quit()) << program.errors().toStdString();
}

TEST_F(MainRoadE2E, WhenEveryCombinationIsTakenItKeepsRunningWithoutTryingForever)
{
    // Another client holds both the chosen combination and the fallback.
    HotKey chosen, fallback;
    ASSERT_TRUE(chosen.registerKey(46, 0x1800));
    ASSERT_TRUE(fallback.registerKey(46, 0x1000));
    DebugFlags::setHotKey({46, 0x1800, "Ctrl+Alt+M"});
    E2e::DevServer server;
    E2e::Program program(server.url());
    // The greeting comes well after the settings observer has answered the
    // stored fallback.
    ASSERT_TRUE(waitForEvents("panel_shown", 1));
    ASSERT_TRUE(waitForEvents("index_loaded", 1));
    const auto registered = loggedEvents("hotkey_registered");
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(registered[0]["ok"], false);
    EXPECT_EQ(registered[0]["combo"], "Ctrl+Alt+M");
    EXPECT_EQ(DebugFlags::hotKey().label, "Ctrl+M");

    // Still there: a second start opens the panel.
    ASSERT_TRUE(spinUntil([&] { return program.panelVisible(); }));
    key("Escape");
    ASSERT_TRUE(spinUntil([&] { return !program.panelVisible(); }));
    EXPECT_EQ(E2e::run(E2e::Program::path(), {}).exitCode, 0);
    ASSERT_TRUE(waitForEvents("panel_shown", 2));
    EXPECT_EQ(loggedEvents("hotkey_registered").size(), 1);
    EXPECT_TRUE(program.quit()) << program.errors().toStdString();
}
