// Every test binary runs with a private HOME and XDG folders, so nothing a test
// writes can touch the developer's own files, and under the offscreen platform
// unless the test group asks for a real display.
#include <QApplication>
#include <QDir>

#include "support/PrivateHome.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
    QDir(QString::fromStdString(home)).removeRecursively();
    return rc;
}
