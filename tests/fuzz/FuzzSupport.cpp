#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace {

QString &root()
{
    static QString path;
    return path;
}

}

namespace Fuzz {

void start(int *argc, char ***argv, bool gui)
{
    char tmpl[] = "/tmp/quodlin-fuzz-XXXXXX";
    const char *made = mkdtemp(tmpl);
    if (!made)
        std::abort();
    const std::string home(made);
    root() = QString::fromStdString(home);
    for (const char *sub : {"/config", "/data", "/cache", "/state", "/runtime", "/files"})
        QDir().mkpath(QString::fromStdString(home + sub));
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
    chmod((home + "/runtime").c_str(), 0700);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // libFuzzer ends a timed run with exit(): the folder goes with it.
    std::atexit([] { QDir(root()).removeRecursively(); });

    // Kept to the end: destroying it after exit() began crashes in Qt.
    static QCoreApplication *app = gui ? new QGuiApplication(*argc, *argv) : new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
}

QString file(const QString &name)
{
    return root() + QStringLiteral("/files/") + name;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        std::abort();
}

void require(bool holds, const char *property)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

}
