// The command line of the real program: what it answers without starting,
// what it cannot start without, and what a later start hands to the running
// program.
#include "ModeRun.h"

#include "support/ClosedPort.h"
#include "support/Events.h"
#include "support/FakeServer.h"
#include "support/Spin.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

// A private runtime folder: the socket of this test's program is its own.
class StartModesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = {{"XDG_RUNTIME_DIR", runtime.path()}, {"MEME_SERVER", closedPortUrl()}};
    }
    // The program beside the test, in the same folders.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : env)
            all.insert(name, value);
        return all;
    }
    QTemporaryDir runtime;
    QList<QPair<QString, QString>> env;
};

}

TEST_F(StartModesTest, HelpVersionAndNotesNeedNoStart)
{
    const ModeRun help = ModeRun::start({"--help"}, env);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.output.startsWith("Usage: quodlin ")) << help.output.toStdString();
    EXPECT_TRUE(help.output.contains("\n  --render-caption IMAGE OUTPUT TOP BOTTOM\n"));
    const ModeRun version = ModeRun::start({"--version"}, env);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(QRegularExpression("^Gorvane \\d+\\.\\d+\\.\\d+\n$").match(version.output).hasMatch())
        << version.output.toStdString();

    // A misspelt option and a mode short of words are noted, and what applies runs.
    const ModeRun noted = ModeRun::start({"--print-confgi", "--print-config", "--render-caption", "a", "b"}, env);
    EXPECT_EQ(noted.status, 0) << noted.errors.toStdString();
    EXPECT_TRUE(noted.errors.contains(
        "quodlin: --render-caption takes IMAGE OUTPUT TOP BOTTOM (given 2); ignored\n"))
        << noted.errors.toStdString();
    EXPECT_TRUE(noted.errors.contains("quodlin: unknown option --print-confgi (quodlin --help lists them); ignored\n"));
    EXPECT_FALSE(noted.output.isEmpty());
}

TEST_F(StartModesTest, WithoutADisplayWhatNeedsOneSaysSoAndEndsWithOne)
{
    auto bare = env;
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        bare.append({QString::fromLatin1(name), QString()});
    for (const QStringList &args : {QStringList{}, QStringList{"--pb-dump"}, QStringList{"--caption-test"}}) {
        const ModeRun ended = ModeRun::start(args, bare);
        EXPECT_EQ(ended.status, 1) << args.join(' ').toStdString();
        EXPECT_EQ(ended.errors, "quodlin: cannot start: no display (DISPLAY is not set)\n") << ended.errors.toStdString();
    }
    auto gone = bare;
    gone.append({QStringLiteral("DISPLAY"), QStringLiteral(":4093")});
    const ModeRun unreachable = ModeRun::start({"--show"}, gone);
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_EQ(unreachable.errors, "quodlin: cannot start: cannot open the display :4093\n");
    // A mode that draws off screen still runs.
    EXPECT_EQ(ModeRun::start({"--print-config"}, gone).status, 0);
}

TEST_F(StartModesTest, ALaterStartHandsItsOptionsToTheRunningProgram)
{
    // A catalogue to search in.
    FakeServer server;
    const QJsonObject meme{{"id", "m1"}, {"template", "cat"}, {"ocr_text", ""}, {"description", "a cat"},
                           {"emotions", QJsonArray()}, {"use_cases", QJsonArray()}, {"keywords", QJsonArray()},
                           {"thumb", "t.jpg"}, {"full", "f.jpg"}, {"width", 100}, {"height", 100}, {"bytes", 1000}};
    server.reply("/index.json", {200, QJsonDocument(QJsonArray{meme}).toJson()});
    env.append({QStringLiteral("MEME_SERVER"), server.url().toString()});
    QProcess running;
    running.setProcessEnvironment(environment());
    running.setProcessChannelMode(QProcess::ForwardedChannels);
    running.start(QStringLiteral(QUODLIN_PROGRAM_PATH), {"--show"});
    const QString socket = runtime.filePath("Quodlin/instance");
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(socket) && !loggedEvents("index_loaded").isEmpty(); }));

    const ModeRun query = ModeRun::start({"--show", "--query", "cat"}, env);
    EXPECT_EQ(query.status, 0) << query.errors.toStdString();
    EXPECT_TRUE(spinUntil([&] {
        const QList<QJsonObject> searches = loggedEvents("search");
        return !searches.isEmpty() && searches.last()["q"] == "cat";
    }));

    // The caption test drives the start it makes: beside a running program it
    // cannot, and says so.
    const ModeRun captionTest = ModeRun::start({"--caption-test"}, env);
    EXPECT_EQ(captionTest.status, 1);
    EXPECT_EQ(captionTest.output, "caption-test: cannot run beside the running program; quit it first\n");

    running.terminate();
    ASSERT_TRUE(spinUntil([&] { return running.state() == QProcess::NotRunning; }));
    EXPECT_EQ(running.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
}

TEST_F(StartModesTest, HundredsOfIdleClientsNeverSwitchTheGuardOff)
{
    // Few descriptors for the program, many more idle clients than that.
    constexpr rlim_t kDescriptors = 160;
    QProcess running;
    running.setProcessEnvironment(environment());
    running.setProcessChannelMode(QProcess::ForwardedChannels);
    running.setChildProcessModifier([] {
        const rlimit limit = {kDescriptors, kDescriptors};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    running.start(QStringLiteral(QUODLIN_PROGRAM_PATH));
    const QString socket = runtime.filePath("Quodlin/instance");
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(socket); }));

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (rlim_t i = 0; i < 2 * kDescriptors; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(socket);
        idle.back()->waitForConnected(1000);
    }
    // A later start still finds the program and ends, instead of running as a
    // second one.
    const ModeRun later = ModeRun::start({}, env);
    EXPECT_EQ(later.status, 0) << later.errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(socket));
    EXPECT_EQ(running.state(), QProcess::Running);

    running.terminate();
    ASSERT_TRUE(spinUntil([&] { return running.state() == QProcess::NotRunning; }));
    EXPECT_EQ(running.exitCode(), 0);
}
