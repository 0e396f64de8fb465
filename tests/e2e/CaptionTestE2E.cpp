// The whole program's smoke test: the real program with "--caption-test" on a
// real display, against the development server. Its normal start runs, then
// the test searches, opens the caption editor, types both lines and reads the
// preview, and the program ends with the result.
#include "Settings/DebugFlags.h"
#include "EventLog/Metrics.h"
#include "Desktop.h"
#include "Program.h"
#include "support/Files.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

TEST(CaptionTestE2E, TheNormalStartRunsAndTheCaptionEditorRendersItsPreview)
{
    ASSERT_TRUE(E2e::waitForWindowManager());
    DebugFlags::setOnboarded(true);
    DebugFlags::setTourSeen(true);
    E2e::DevServer server; // makes the sample catalogue on a first run
    ASSERT_TRUE(server.isServing());

    E2e::Program program(server.url(), {"--caption-test"});
    QProcess &process = program.process();
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }, 60000)) << program.errors().data();
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << lines.join('\n').toStdString() << program.errors().data();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("caption-test: editor open=true, preview=")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(", top='WHEN IT WORKS'")) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains("preview=none")) << readAll(Metrics::url()).data();
    EXPECT_EQ(lines[1], "caption-test: after esc editor open=false");
}
