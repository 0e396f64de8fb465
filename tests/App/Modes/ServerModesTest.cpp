// The modes that talk to the application's server, against the development
// server on a free loopback port. These modes exit 0 whatever the server
// answered, so the tests read what they print.
#include "ModeRun.h"

#include "e2e/Program.h"
#include "support/ClosedPort.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

class ServerModesTest : public ::testing::Test
{
protected:
    // Runs once, before any SetUp, so both variables are already in the process environment when a
    // DevServer is made.
    static void SetUpTestSuite()
    {
        qputenv("QUODLIN_DEVSERVER", QUODLIN_DEVSERVER_PATH);
        qputenv("E2E_DEVSERVER_DATA", QUODLIN_DEVSERVER_DATA);
    }
    // Each test gets a new fixture and with it its own DevServer. The fatal check keeps the test
    // body from running when that server is not serving.
    void SetUp() override
    {
        m_server = std::make_unique<E2e::DevServer>();
        ASSERT_TRUE(m_server->isServing());
    }

    // Both variables point at the one DevServer. Call it after SetUp, since it reads the url from
    // m_server.
    QList<QPair<QString, QString>> env() const { return {{"MEME_SERVER", m_server->url()}, {"MEME_API", m_server->url()}}; }
    static QList<QPair<QString, QString>> closed() { return {{"MEME_SERVER", closedPortUrl()}, {"MEME_API", closedPortUrl()}}; }

    std::unique_ptr<E2e::DevServer> m_server;
};

}

TEST_F(ServerModesTest, ImportTestImportsTagsAndSearchesTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Holiday");
    QDir().mkpath(folder);
    for (const char *name : {"beach.png", "hill.png"}) {
        // The first letter picks the colour, so the two files differ in content as well as in
        // name.
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(name[0] == 'b' ? QColor(230, 200, 120) : QColor(60, 140, 70));
        ASSERT_TRUE(image.save(folder + "/" + name));
    }
    const QString root = dir.filePath("root");
    // The last two arguments are search words, and each adds one line: device id, plan, result,
    // load, two previews and two searches make 8.
    const ModeRun run = ModeRun::start({"--import-test", folder, "Trip", root, "trip", "zzzz"}, env());
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    // Fatal, because the checks below index into the lines.
    ASSERT_EQ(run.lines.size(), 8) << run.output.toStdString();
    EXPECT_TRUE(QRegularExpression("^device id: [0-9a-f]+ \\(\\d+ chars\\)$").match(run.lines[0]).hasMatch());
    EXPECT_EQ(run.lines[1], "plan: [\"Holiday: 2 files\"]");
    EXPECT_EQ(run.lines[2], "result: added 2, tagged 2, skipped 0, error none");
    EXPECT_EQ(run.lines[3], "load: 1 collections, 2 stickers; owner me");
    EXPECT_EQ(run.lines[4], "preview icon 24: ok");
    EXPECT_EQ(run.lines[5], "preview icon 64: ok");
    // The lower-case word finds "Trip", and both stickers count as in the collection.
    EXPECT_EQ(run.lines[6], "search \"trip\": [\"Trip\"]  in-collection: 2");
    EXPECT_EQ(run.lines[7], "search \"zzzz\": []  in-collection: 0");
    EXPECT_FALSE(QImage(root + "/preview_64.png").isNull());

    // Without the server the images still import; the tagging error is printed.
    const ModeRun offline = ModeRun::start({"--import-test", folder, "Trip", dir.filePath("root2")}, closed());
    EXPECT_EQ(offline.status, 0);
    ASSERT_GE(offline.lines.size(), 3);
    EXPECT_TRUE(offline.lines[2].startsWith("result: added 2, tagged 0, skipped 0, error "))
        << offline.lines[2].toStdString();
    // The prefix above would also match "error none", so that ending is ruled out separately.
    EXPECT_FALSE(offline.lines[2].endsWith("error none"));
}

TEST_F(ServerModesTest, DeleteDataTestPrintsTheOutcome)
{
    const ModeRun run = ModeRun::start({"--delete-data-test"}, env());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, QStringList{"outcome: deleted"});

    const ModeRun offline = ModeRun::start({"--delete-data-test"}, closed());
    EXPECT_EQ(offline.status, 0);
    ASSERT_EQ(offline.lines.size(), 1);
    // The match stops at the opening quote because the reason's wording is left free.
    EXPECT_TRUE(offline.lines[0].startsWith("outcome: failed(\"")) << offline.lines[0].toStdString();
}

TEST_F(ServerModesTest, RemoteTestPrintsTheHitsOrTheFailure)
{
    const ModeRun run = ModeRun::start({"--remote-test", "cat"}, env());
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1);
    // Count and time may vary, but at most three quoted, non-empty names may be listed: 12 hits
    // with three names match, a fourth name does not.
    EXPECT_TRUE(QRegularExpression(R"(^\d+ hits decoded \(worker, \d+ ms\): \[("[^"]+"(, )?){0,3}\]$)")
                    .match(run.lines[0])
                    .hasMatch())
        << run.lines[0].toStdString();

    const ModeRun offline = ModeRun::start({"--remote-test", "cat"}, closed());
    EXPECT_EQ(offline.status, 0);
    // Comparing the whole list also proves that no hits line is printed beside the failure.
    EXPECT_EQ(offline.lines, QStringList{"FAILED (nil)"});
}
