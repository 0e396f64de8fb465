/*
 * Logs events through Metrics and reads the resulting file back, one JSON object to a line.
 * Writing happens on a serial queue, so a test has to wait for that queue before it looks at the
 * file. The fixture waits for it too and then deletes the log folder, so that each test starts
 * without a log.
 */
#include "EventLog/Metrics.h"

#include "Platform/Paths.h"
#include "Platform/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The empty sync block returns after the work queued before it has run. A missing file gives an
// empty list. Text such as "a\nb\n" splits into "a", "b" and an empty last piece, which is checked
// and removed; even an empty file splits into one piece, so last() has something to read.
QList<QByteArray> lines()
{
    Metrics::queue().sync([] {});
    QFile file(Metrics::url());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> all = file.readAll().split('\n');
    EXPECT_TRUE(all.last().isEmpty()) << "the last line ends in a line feed";
    all.removeLast();
    return all;
}

class MetricsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Wait first: a write still queued from an earlier test could otherwise bring the folder
        // back after its removal.
        Metrics::queue().sync([] {});
        QDir(Paths::logs()).removeRecursively();
    }
};

}

TEST_F(MetricsTest, FirstEventCreatesTheFolderAndFile)
{
    EXPECT_EQ(Metrics::url(), qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Quodlin/spike.jsonl"));
    Metrics::log(QStringLiteral("panel_shown"));
    const auto all = lines();
    ASSERT_EQ(all.size(), 1);
    const QJsonObject object = QJsonDocument::fromJson(all[0]).object();
    EXPECT_EQ(object.value(QStringLiteral("event")).toString(), QStringLiteral("panel_shown"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(object.value(QStringLiteral("t")).toString()).hasMatch());
}

TEST_F(MetricsTest, LineFormat)
{
    // The caller's own "event" and "t" must lose against the values the log sets itself.
    Metrics::log(QStringLiteral("search"),
                 {{"q", "cat/dog"}, {"results", 3}, {"ms", 12.5}, {"event", "spoofed"}, {"t", "x"}, {"ok", true}});
    const auto all = lines();
    ASSERT_EQ(all.size(), 1);
    const QByteArray line = all[0];
    // Keys come out sorted and a slash is written as \/, whatever order the caller used.
    static const QRegularExpression shape(
        QStringLiteral(R"(^\{"event":"search","ms":12\.5,"ok":true,"q":"cat\\/dog","results":3,"t":"[0-9T:-]+Z"\}$)"));
    EXPECT_TRUE(shape.match(QString::fromUtf8(line)).hasMatch()) << line.toStdString();
}

TEST_F(MetricsTest, LinesKeepCallOrder)
{
    for (int i = 0; i < 100; ++i)
        Metrics::log(QStringLiteral("n"), {{"i", i}});
    const auto all = lines();
    ASSERT_EQ(all.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(QJsonDocument::fromJson(all[i]).object().value(QStringLiteral("i")).toInt(), i);
}

TEST_F(MetricsTest, UnwritableEventsAreDropped)
{
    // JSON has no form for NaN. The whole event is dropped, not just the field, so one line
    // remains.
    Metrics::log(QStringLiteral("bad"), {{"ms", std::numeric_limits<double>::quiet_NaN()}});
    Metrics::log(QStringLiteral("good"), {{"path", "/a/b"}, {"name", QStringLiteral("caf\u00e9 \U0001F600")}});
    const auto all = lines();
    ASSERT_EQ(all.size(), 1);
    // The UTF-8 bytes stand outside the raw literals because escapes are not processed inside
    // them.
    const QByteArray expected = QByteArray(R"({"event":"good","name":"caf)") + "\xc3\xa9 \xf0\x9f\x98\x80" + R"(","path":"\/a\/b","t":")";
    EXPECT_TRUE(all[0].startsWith(expected)) << all[0].toStdString();
}

TEST_F(MetricsTest, ALinkedLogIsNotWrittenThrough)
{
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    ASSERT_TRUE(QDir().mkpath(Paths::logs()));
    ASSERT_TRUE(QFile::link(victim, Metrics::url()));
    Metrics::log(QStringLiteral("search"), {{"q", "x"}});
    // Without this wait the file could be found unchanged simply because the write had not been
    // tried yet.
    Metrics::queue().sync([] {});
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("precious"));
}

// The program's end writes what was logged before it and nothing after. In a
// child process: it closes the log for the rest of the process.
TEST_F(MetricsTest, FinishWritesWhatCameBeforeAndNothingAfter)
{
    // This style runs the test binary anew for the child instead of merely forking, which would
    // copy the calling thread and none of the others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Metrics::log(QStringLiteral("before"));
            Metrics::finish();
            Metrics::log(QStringLiteral("after"));
            const auto all = lines();
            std::exit(all.size() == 1 && all[0].contains("\"before\"") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
