// The benchmarks as smoke runs: the real program against the development
// server, throttled so the download scenarios differ. Only the shapes of the
// lines are checked, never a figure.
#include "ModeRun.h"

#include "e2e/Program.h"
#include "support/ClosedPort.h"
#include "support/FakeServer.h"
#include "support/Files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kMs = QStringLiteral("\\d+\\.\\d ms");
// A keystroke's time keeps its digits: microseconds below a millisecond.
const QString kTime = QStringLiteral("\\d+\\.\\d (ms|µs)");

void expectShape(const QString &line, const QString &pattern)
{
    EXPECT_TRUE(QRegularExpression("^" + pattern + "$").match(line).hasMatch())
        << line.toStdString() << "\n  does not match " << pattern.toStdString();
}

class BenchModesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("QUODLIN_DEVSERVER", QUODLIN_DEVSERVER_PATH);
        qputenv("E2E_DEVSERVER_DATA", QUODLIN_DEVSERVER_DATA);
    }
    // options: the server's throttling.
    void serve(const QStringList &options = {})
    {
        m_server = std::make_unique<E2e::DevServer>(0, options);
        ASSERT_TRUE(m_server->isServing());
    }
    QList<QPair<QString, QString>> env() const
    {
        return {{"MEME_SERVER", m_server->url()}, {"MEME_API", QString()}, {"TMPDIR", m_temp.path()}};
    }

    QTemporaryDir m_temp;
    std::unique_ptr<E2e::DevServer> m_server;
};

}

TEST_F(BenchModesTest, SearchBenchTimesEachSearcherBesideTheBareStatementThenTheCloud)
{
    const QString defaults = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Quodlin/defaults.json";
    QDir().mkpath(QFileInfo(defaults).path());
    serve();
    writeAll(defaults, QJsonDocument(QJsonObject{{"searchURL", m_server->url()}, {"searchKey", "dev-key"}}).toJson());

    const ModeRun run = ModeRun::start({"--bench"}, env());
    QFile::remove(defaults);
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    ASSERT_EQ(run.lines.size(), 10) << run.output.toStdString();
    const QString timings = ": 10000 entries, 76 keystrokes: p50 " + kTime + ", p95 " + kTime + ", max " + kTime;
    expectShape(run.lines[0], "bench in-memory" + timings);
    expectShape(run.lines[1], "bench fts5 rebuild: " + kMs + " for 10000 entries");
    expectShape(run.lines[2], "bench fts5     " + timings);
    expectShape(run.lines[3], "bench fts5 bare" + timings);
    // Ratios of the unrounded times: never 0x for a search that took time.
    const QRegularExpressionMatch ratios =
        QRegularExpression("^bench fts5 / bare: p50 (\\S+)x, p95 (\\S+)x, max (\\S+)x$").match(run.lines[4]);
    ASSERT_TRUE(ratios.hasMatch()) << run.lines[4].toStdString();
    for (int i = 1; i <= 3; ++i)
        EXPECT_GT(ratios.captured(i).toDouble(), 0.0) << run.lines[4].toStdString();
    // Each query padded or cut to 14 characters; a hit names the top template.
    const QStringList queries = {"deploi        ", "distrcated    ", "mondey mornig ", "coffee        ",
                                 "zzzz          "};
    for (int i = 0; i < 5; ++i)
        expectShape(run.lines[5 + i], "bench cloud: " + QRegularExpression::escape(queries[i])
                                          + " (\\d+ hits in " + kMs + "(, top: .+)?|FAILED in " + kMs + ")");
    expectShape(run.lines[8], "bench cloud: coffee         [1-9]\\d* hits in " + kMs + ", top: .+");
    expectShape(run.lines[9], "bench cloud: zzzz           0 hits in " + kMs);
    // The index and its -wal and -shm lived in a private folder that is gone.
    EXPECT_TRUE(QDir(m_temp.path()).isEmpty());
}

TEST_F(BenchModesTest, SearchBenchEndsAtTheCloudWhenNoSearchServerIsSet)
{
    serve();
    const ModeRun run = ModeRun::start({"--bench"}, env());
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    ASSERT_EQ(run.lines.size(), 6) << run.output.toStdString();
    EXPECT_TRUE(run.lines[5].startsWith("bench cloud: not configured (")) << run.lines[5].toStdString();
    EXPECT_FALSE(run.lines[5].contains("dev-key"));
}

TEST_F(BenchModesTest, PrefetchBenchRunsEveryScenarioBesidePlainTransfers)
{
    serve({"--latency", "20", "--bandwidth", "2000"});
    const ModeRun run = ModeRun::start({"--bench-prefetch"}, env());
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    ASSERT_EQ(run.lines.size(), 10) << run.output.toStdString();
    expectShape(run.lines[0], "bench-prefetch: 12 images, avg \\d+ KB; drag target \\S+ \\(\\d+ KB\\), asked 0.3 s after open");
    EXPECT_EQ(run.lines[1], "A) user drags an image that is not cached yet:");
    const QString drag = ": first result ready after (" + kMs + "|n/a); drag target ready after " + kMs;
    expectShape(run.lines[2], QRegularExpression::escape("  old (12 parallel, no priority)") + drag);
    expectShape(run.lines[3], QRegularExpression::escape("  new (2 at a time, drag gets full bandwidth)") + drag);
    EXPECT_EQ(run.lines[4], "B) user waits (no drag), time until the first results are ready:");
    const QString wait = ": result #1 ready after " + kMs + ", #3 after " + kMs;
    const QStringList labels = {"12 parallel (old)", " 3 parallel     ", " 2 parallel     ", " 1 at a time    "};
    for (int i = 0; i < 4; ++i)
        expectShape(run.lines[5 + i], QRegularExpression::escape("  " + labels[i]) + wait);
    expectShape(run.lines[9], "  plain curl, 12 parallel \\(peer\\): result #1 ready after " + kMs + ", #3 after " + kMs
                                  + "; drag target after " + kMs + ", all after " + kMs);
    // Its store lived in a private folder: the user's cache was never used.
    EXPECT_TRUE(QDir(qEnvironmentVariable("XDG_CACHE_HOME") + "/app.quodlin.Quodlin/full").isEmpty());
}

TEST(BenchFailuresTest, EachBenchmarkSaysWhyItCannotRunAndExitsOne)
{
    // Too few pictures narrower than 2000 px for a drag target.
    FakeServer server;
    QJsonArray memes;
    for (int i = 0; i < 12; ++i) {
        memes.append(QJsonObject{{"id", QStringLiteral("m%1").arg(i)}, {"template", "T"}, {"ocr_text", ""},
                                 {"description", ""}, {"emotions", QJsonArray()}, {"use_cases", QJsonArray()},
                                 {"keywords", QJsonArray()}, {"thumb", "t.jpg"}, {"full", "f.jpg"},
                                 {"width", i < 9 ? 2400 : 800}, {"height", 600}, {"bytes", 1000}});
    }
    server.reply("/index.json", {200, QJsonDocument(memes).toJson()});
    const ModeRun few = ModeRun::start({"--bench-prefetch"}, {{"MEME_SERVER", server.url().toString()}});
    EXPECT_EQ(few.status, 1);
    EXPECT_EQ(few.lines, QStringList{"bench-prefetch: 3 test images (records narrower than 2000 px); at least 10 are needed"});

    for (const char *mode : {"--bench", "--bench-prefetch"}) {
        const ModeRun down = ModeRun::start({mode}, {{"MEME_SERVER", closedPortUrl()}});
        EXPECT_EQ(down.status, 1) << mode;
        ASSERT_EQ(down.lines.size(), 1) << mode;
        EXPECT_TRUE(down.lines[0].startsWith("bench: index failed to load (")) << down.lines[0].toStdString();
    }
}
