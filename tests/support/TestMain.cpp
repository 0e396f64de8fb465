// Every test binary runs with a private HOME and XDG folders, so nothing a test
// writes can touch the developer's own files, and under the offscreen platform
// unless the test group asks for a real display.
#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    char tmpl[] = "/tmp/quodlin-test-XXXXXX";
    const char *root = mkdtemp(tmpl);
    if (!root)
        return 2;
    const std::string home(root);
    for (const char *sub : {"/config", "/data", "/cache", "/state", "/runtime"})
        QDir().mkpath(QString::fromStdString(home + sub));
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    if (!getenv("XDG_RUNTIME_DIR")) {
        setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
        chmod((home + "/runtime").c_str(), 0700);
    }
    setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen", 1);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const int rc = RUN_ALL_TESTS();
    QDir(QString::fromStdString(home)).removeRecursively();
    return rc;
}
