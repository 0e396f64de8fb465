// Every test binary runs with a private HOME and XDG folders, so nothing a test
// writes can touch the developer's own files, and under the offscreen platform
// unless the test group asks for a real display.
#include <QApplication>
#include <QDir>

#include "EventLog/Metrics.h"
#include "Platform/Dispatch.h"
#include "support/PrivateHome.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Longer than the program's: a test's own work may still be finishing.
constexpr int kBackgroundWaitMs = 10000;

}

int main(int argc, char **argv)
{
    const std::string home = usePrivateHome("quodlin-test");
    if (home.empty())
        return 2;
    setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen", 1);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const int rc = RUN_ALL_TESTS();
    // The exit takes down Qt's state and ours: background work goes quiet first.
    Dispatch::finish(kBackgroundWaitMs);
    Metrics::finish();
    QDir(QString::fromStdString(home)).removeRecursively();
    return rc;
}
