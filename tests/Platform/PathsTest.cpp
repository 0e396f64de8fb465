/*
 * Checks where the application folders lie under the XDG variables, that asking for a folder
 * creates it with mode 0700, and that a removed one is made again.
 */
#include "Platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {
int mode(const QString &path)
{
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat st{};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
}
}

TEST(Paths, FoldersFollowXdgAndAreCreatedPrivate)
{
    const QString root = QDir::homePath();
    // The variables are read here, not set, so the test run must already have absolute folders in
    // them.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    EXPECT_EQ(Paths::appSupport(), data + QStringLiteral("/Quodlin"));
    EXPECT_EQ(Paths::caches(), qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/app.quodlin.Quodlin"));
    EXPECT_EQ(Paths::logs(), qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Quodlin"));
    EXPECT_EQ(Paths::config(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quodlin"));
    for (const QString &folder : {Paths::appSupport(), Paths::caches(), Paths::logs(), Paths::config()})
        EXPECT_EQ(mode(folder), 0700) << folder.toStdString();

    // A relative XDG value is invalid and the default under HOME applies;
    // missing parents are created private too.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(Paths::logs(), root + QStringLiteral("/.local/state/Quodlin"));
    EXPECT_EQ(mode(root + QStringLiteral("/.local/state")), 0700);
    // Later tests in this process read the variable too, so the saved value goes back.
    setenv("XDG_STATE_HOME", saved.constData(), 1);
}

TEST(Paths, RemovedFolderComesBack)
{
    // The second appSupport() call has to recreate the folder; a path remembered from the first
    // call would not do.
    QDir(Paths::appSupport()).removeRecursively();
    EXPECT_TRUE(QFileInfo(Paths::appSupport()).isDir());
}
