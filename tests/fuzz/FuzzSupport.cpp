#include "FuzzSupport.h"

#include "support/PrivateHome.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

QString &files()
{
    static QString path;
    return path;
}

}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static const std::string home = usePrivateHome("quodlin-fuzz");
    if (home.empty())
        std::abort();
    files() = QString::fromStdString(home) + QStringLiteral("/files/");
    QDir().mkpath(files());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // libFuzzer ends a timed run with exit(): the folder goes with it.
    std::atexit([] { QDir(QString::fromStdString(home)).removeRecursively(); });
    // Kept to the end: destroying it after exit() began crashes in Qt.
    new QGuiApplication(*argc, *argv);
    return 0;
}

namespace Fuzz {

QString file(const QString &name)
{
    return files() + name;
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
