/*
 * Checks when a folder may be emptied for use as a work folder, and that a refused one keeps its
 * contents. A false result from prepare means the folder is ready, a true one that it was refused.
 * The marker left by one successful call is what lets the next call empty the same folder.
 */
#include "App/Modes/WorkFolder.h"

#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(WorkFolderTest, EmptiesOnlyAnAbsentEmptyOrMarkedFolder)
{
    QTemporaryDir dir;
    const QString absent = dir.filePath("absent/deeper");
    EXPECT_FALSE(WorkFolder::prepare(absent));
    // Hidden entries are listed too, so nothing but the marker can be there unnoticed.
    EXPECT_EQ(QDir(absent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{WorkFolder::marker});

    // Marked by the run above: emptied, whatever it holds now.
    QDir().mkpath(absent + "/Mine/g_0123456789ab");
    writeAll(absent + "/party-cat.jpg", "x");
    EXPECT_FALSE(WorkFolder::prepare(absent));
    EXPECT_FALSE(QFile::exists(absent + "/party-cat.jpg"));
    EXPECT_FALSE(QFile::exists(absent + "/Mine"));

    const QString empty = dir.filePath("empty");
    QDir().mkpath(empty);
    EXPECT_FALSE(WorkFolder::prepare(empty));
}

TEST(WorkFolderTest, RefusesFoldersThatAreNotItsOwn)
{
    QTemporaryDir dir;
    const QString theirs = dir.filePath("theirs");
    QDir().mkpath(theirs);
    // The folder's one entry is hidden: a check that overlooked such files would take it for
    // empty.
    writeAll(theirs + "/.hidden", "kept");
    const QString file = dir.filePath("file");
    writeAll(file, "kept");
    // A link to a marked folder: what it points at is not emptied through it.
    const QString marked = dir.filePath("marked");
    ASSERT_FALSE(WorkFolder::prepare(marked));
    writeAll(marked + "/kept", "kept");
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(marked, link));

    const QString cwd = QDir::currentPath();
    // Makes "." name the temporary folder, which holds unmarked entries.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const QString &path : {theirs, file, link, QDir::homePath(), QString("."), dir.path() + "/."})
        EXPECT_TRUE(WorkFolder::prepare(path)) << path.toStdString();
    // The loop's checks are not fatal, so this line is reached even after a failure there.
    QDir::setCurrent(cwd);
    EXPECT_EQ(readAll(theirs + "/.hidden"), "kept");
    EXPECT_EQ(readAll(file), "kept");
    EXPECT_EQ(readAll(marked + "/kept"), "kept");
}
