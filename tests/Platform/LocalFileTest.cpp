/*
 * Checks reading and appending with real files, folders, symbolic links and FIFOs in temporary
 * folders. Reads are capped by size, and reads inside a root also refuse links and irregular
 * relative paths. Refusals show as an empty optional or false, and a planted target is read back
 * to show that it was left alone.
 */
#include "Platform/LocalFile.h"

#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the target first, then the place of the link, as symlink does. A failed ASSERT leaves only
// this helper, not the calling test.
void link(const QString &target, const QString &at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

}

TEST(LocalFile, ReadsRegularFilesUpToTheCapOnly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.png"));
    writeAll(file, "12345");
    // The cap is inclusive: five bytes pass with a cap of 5. With 4 the read fails as a whole
    // instead of returning a shortened file.
    EXPECT_EQ(LocalFile::read(file, 5), QByteArray("12345"));
    EXPECT_FALSE(LocalFile::read(file, 4));
    EXPECT_FALSE(LocalFile::read(dir.path(), 5));
    EXPECT_FALSE(LocalFile::read(dir.filePath(QStringLiteral("missing")), 5));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // A plain blocking open of a FIFO for reading waits for a writer, so a reader that did that
    // would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(LocalFile::read(fifo, 5)); // returns at once, no writer needed
    EXPECT_FALSE(LocalFile::readInside(dir.path(), QStringLiteral("fifo"), 5));
}

TEST(LocalFile, InsideOurFoldersNoLinkIsFollowed)
{
    QTemporaryDir root, outside;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("item/full")));
    writeAll(root.filePath(QStringLiteral("item/full/a.png")), "ours");
    writeAll(outside.filePath(QStringLiteral("a.png")), "theirs");
    EXPECT_EQ(LocalFile::readInside(root.path(), QStringLiteral("item/full/a.png"), 100), QByteArray("ours"));
    EXPECT_TRUE(LocalFile::isFolderInside(root.path(), QStringLiteral("item/full")));

    // A linked file, a linked folder on the way, and names that climb out.
    link(outside.filePath(QStringLiteral("a.png")), root.filePath(QStringLiteral("item/full/b.png")));
    link(outside.path(), root.filePath(QStringLiteral("linked")));
    // Some of these would resolve to the real file, such as the doubled slash or the detour
    // through "..". They are refused for their form, not for where they lead.
    for (const char *relative : {"item/full/b.png", "linked/a.png", "../a.png", "item/../item/full/a.png",
                                 "item//full/a.png", "", "item/full/a.png/"})
        EXPECT_FALSE(LocalFile::readInside(root.path(), QString::fromLatin1(relative), 100)) << relative;
    EXPECT_FALSE(LocalFile::isFolderInside(root.path(), QStringLiteral("linked")));
    EXPECT_FALSE(LocalFile::isFolderInside(root.path(), QStringLiteral("item/full/a.png")));
    EXPECT_FALSE(LocalFile::isFolderInside(root.path(), QStringLiteral("missing")));

    // The root itself may be reached through a link: the user put it there.
    QTemporaryDir elsewhere;
    const QString linkedRoot = elsewhere.filePath(QStringLiteral("root"));
    link(root.path(), linkedRoot);
    EXPECT_EQ(LocalFile::readInside(linkedRoot, QStringLiteral("item/full/a.png"), 100), QByteArray("ours"));
}

TEST(LocalFile, AppendsToOurOwnFilesOnly)
{
    QTemporaryDir dir, outside;
    const QString log = dir.filePath(QStringLiteral("spike.jsonl"));
    // The first append creates the file and the second adds to its end.
    EXPECT_TRUE(LocalFile::append(log, "one\n"));
    EXPECT_TRUE(LocalFile::append(log, "two\n"));
    EXPECT_EQ(readAll(log), QByteArray("one\ntwo\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A planted link is not written through; a FIFO does not block.
    writeAll(outside.filePath(QStringLiteral("victim")), "precious");
    link(outside.filePath(QStringLiteral("victim")), dir.filePath(QStringLiteral("linked.jsonl")));
    EXPECT_FALSE(LocalFile::append(dir.filePath(QStringLiteral("linked.jsonl")), "x\n"));
    EXPECT_EQ(readAll(outside.filePath(QStringLiteral("victim"))), QByteArray("precious"));
    const QString fifo = dir.filePath(QStringLiteral("fifo.jsonl"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(LocalFile::append(fifo, "x\n"));
    // A missing parent folder is an error; append does not create it.
    EXPECT_FALSE(LocalFile::append(dir.filePath(QStringLiteral("missing/a.jsonl")), "x\n"));
}
