// `cmake --install` as a user runs it: the menu entry starts the program it
// installed, wherever the prefix is, whatever its name holds.
#include "App/LoginItem.h"
#include "support/Files.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(MenuEntryInstall, TheEntryStartsTheInstalledProgramByItsQuotedPath)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("my \"apps\" 100%"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(QUODLIN_CMAKE), {QStringLiteral("--install"), QStringLiteral(QUODLIN_BINARY_DIR),
                                                  QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString program = prefix + QStringLiteral("/bin/quodlin");
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    const QByteArray entry = readAll(prefix + QStringLiteral("/share/applications/quodlin.desktop"));
    const QByteArray exec = "Exec=" + LoginItem::quotedArgument(program).value_or(QString()).toUtf8();
    EXPECT_EQ(exec, "Exec=\"" + QFile::encodeName(dir.path()) + "/my \\\\\"apps\\\\\" 100%%/bin/quodlin\"");
    EXPECT_TRUE(entry.contains("\n" + exec + "\n")) << entry.toStdString();
    EXPECT_EQ(entry.count("Exec="), 1);
    // The rest is the entry as written.
    QByteArray rest = entry;
    rest.replace(exec, "Exec=quodlin");
    EXPECT_EQ(rest, readAll(QStringLiteral(QUODLIN_SOURCE_DIR "/resources/quodlin.desktop")));
}
