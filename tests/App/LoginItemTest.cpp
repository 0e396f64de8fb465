#include "App/LoginItem.h"

#include "Platform/Paths.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The Exec line's one argument read back the way the Desktop Entry format
// says a launcher reads it: the value's escapes, then the quoting, then %%.
std::optional<QString> execArgument(const QByteArray &entry)
{
    QString exec;
    for (const QByteArray &line : entry.split('\n'))
        if (line.startsWith("Exec="))
            exec = QString::fromUtf8(line.mid(5));
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\')
            value += exec[++i];
        else if (exec[i] == '\\')
            return std::nullopt; // no other escape is written
        else
            value += exec[i];
    }
    if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"'))
        return std::nullopt;
    QString argument;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        const QChar c = value[i];
        if (c == '\\') {
            const QChar next = value[++i];
            if (!QStringLiteral("\"`$\\").contains(next))
                return std::nullopt;
            argument += next;
        } else if (c == '"' || c == '`' || c == '$') {
            return std::nullopt; // must have been escaped
        } else if (c == '%') {
            if (value[++i] != '%')
                return std::nullopt; // a field code
            argument += '%';
        } else {
            argument += c;
        }
    }
    return argument;
}

QString autostartFile()
{
    return Paths::autostart() + "/" + Paths::appId() + ".desktop";
}

}

TEST(LoginItem, RegisteringWritesAnEntryThatStartsTheProgramAtOddPaths)
{
    QTemporaryDir install;
    for (const QString &folder : {QStringLiteral("plain"), QStringLiteral("with spaces"), QStringLiteral("quote\" and 'single'"),
                                 QStringLiteral("cost 100% $HOME `id` back\\slash"), QStringLiteral("émoji 😀")}) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(QDir(install.path()).mkpath(folder));
        const QString program = install.path() + "/" + folder + "/quodlin";
        writeAll(program, "#!/bin/sh\necho started > \"$0.ran\"\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const LoginItem item(program);
        EXPECT_EQ(item.file(), autostartFile());
        EXPECT_FALSE(item.isEnabled());
        EXPECT_EQ(item.registerItem(), std::nullopt);
        EXPECT_TRUE(item.isEnabled());

        const QByteArray entry = readAll(item.file());
        EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
        EXPECT_TRUE(entry.contains("\nType=Application\n"));
        const auto argument = execArgument(entry);
        ASSERT_TRUE(argument);
        EXPECT_EQ(*argument, program);
        // What a launcher would start is the program itself.
        EXPECT_EQ(QProcess::execute(*argument, {}), 0);
        EXPECT_EQ(readAll(program + ".ran"), "started\n");

        EXPECT_EQ(item.unregisterItem(), std::nullopt);
        EXPECT_FALSE(item.isEnabled());
        EXPECT_FALSE(QFile::exists(item.file()));
        // Off when already off is no failure.
        EXPECT_EQ(item.unregisterItem(), std::nullopt);
    }
}

TEST(LoginItem, PathsThatNoEntryCanHoldAreRefusedAndNothingIsWritten)
{
    for (const QString &program : {QStringLiteral("/opt/line\nbreak/quodlin"), QStringLiteral("/opt/tab\there/quodlin"),
                                  QStringLiteral("relative/quodlin"), QString()}) {
        const LoginItem item(program);
        const auto error = item.registerItem();
        ASSERT_TRUE(error) << program.toStdString();
        EXPECT_FALSE(error->isEmpty());
        EXPECT_FALSE(QFile::exists(item.file()));
    }
}

TEST(LoginItem, AFolderThatCannotBeWrittenIsReportedNotSwallowed)
{
    QTemporaryDir dir;
    // A file where the autostart folder should be.
    writeAll(dir.filePath("autostart"), "");
    const LoginItem blocked(QStringLiteral("/usr/bin/quodlin"), dir.filePath("autostart"));
    const auto error = blocked.registerItem();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(dir.filePath("autostart")));

    // A folder where the entry should be: neither written nor removed.
    ASSERT_TRUE(QDir(dir.path()).mkpath("other/" + Paths::appId() + ".desktop/inside"));
    const LoginItem occupied(QStringLiteral("/usr/bin/quodlin"), dir.filePath("other"));
    EXPECT_TRUE(occupied.registerItem());
    EXPECT_TRUE(occupied.unregisterItem());
    EXPECT_FALSE(occupied.isEnabled());
}

TEST(LoginItem, OnlyAnEntryTheSessionWouldStartCountsAsOn)
{
    const struct {
        const char *contents;
        bool on;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/quodlin\n", true},
        {"# made by hand\n\n[Desktop Entry]\nExec=/usr/bin/quodlin\n[Desktop Action x]\nHidden=true\n", true},
        {"[Desktop Entry]\nExec=/usr/bin/quodlin\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/usr/bin/quodlin\nHidden = true\n", false},
        {"[Desktop Entry]\nExec=/usr/bin/quodlin\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=/usr/bin/quodlin\nX-GNOME-Autostart-enabled=true\nHidden=false\n", true},
        {"Exec=/usr/bin/quodlin\n", false},
        {"[Other]\n[Desktop Entry]\nExec=/usr/bin/quodlin\n", false},
        {"[Desktop Entry\nExec=/usr/bin/quodlin\n", false},
        {"[Desktop Entry]\nnot a key line\n", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LoginItem::startsAtLogin(c.contents), c.on) << c.contents;

    // An entry the session's settings switched off reads as off, and
    // registering again switches it on.
    const LoginItem item(QStringLiteral("/usr/bin/quodlin"));
    ASSERT_TRUE(QDir().mkpath(Paths::autostart()));
    writeAll(item.file(), "[Desktop Entry]\nExec=/usr/bin/quodlin\nHidden=true\n");
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.unregisterItem(), std::nullopt);
}
