/*
 * Checks that AtomicFile puts a file in place completely or not at all, for whole writes, for
 * moves of a finished file and for setting a damaged file aside. Each test works in its own
 * temporary folder and, besides the result and the contents, often compares the folder's full
 * listing, which would give away a leftover temporary. Failures are brought about by a simulated
 * full disk, a folder or link at the path, bad names, size limits and a second file system.
 */
#include "Platform/AtomicFile.h"

#include "support/Files.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class AtomicFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // What the folder holds besides the file under test: no temporary left.
    QStringList entries() const
    {
        // Hidden and System are needed so that dot files and broken links show up too; a plain
        // listing would miss a leftover of that kind.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

int mode(const QString &path)
{
    struct stat st {};
    // lstat looks at the path itself, so a link would give its own mode and not its target's. A
    // missing file gives -1, which equals no real mode.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

}

TEST_F(AtomicFileTest, ReplacesTheWholeFileWithAPrivateOne)
{
    const QString file = path("userdata.json");
    ASSERT_TRUE(AtomicFile::write(file, "first"));
    EXPECT_EQ(readAll(file), "first");
    EXPECT_EQ(mode(file), 0600);
    ASSERT_TRUE(AtomicFile::write(file, "second, longer"));
    // Writing nothing over longer text must leave an existing, empty file: no old bytes at the
    // end, and no removal.
    ASSERT_TRUE(AtomicFile::write(file, ""));
    EXPECT_EQ(readAll(file), "");
    EXPECT_TRUE(QFileInfo(file).isFile());
    ASSERT_TRUE(AtomicFile::write(file, "again"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("userdata.json")});
}

TEST_F(AtomicFileTest, AFullDiskKeepsTheOldFile)
{
    const QString file = path("userdata.json");
    const QByteArray old(90, 'o');
    ASSERT_TRUE(AtomicFile::write(file, old));
    {
        // The 90 new bytes are more than the 40 given here. The block ends the simulated shortage
        // before the old contents are read back.
        const FullDisk full(40);
        EXPECT_FALSE(AtomicFile::write(file, QByteArray(90, 'n')));
        // Nothing written at all also fails cleanly.
        const FullDisk none;
        EXPECT_FALSE(AtomicFile::write(file, "x"));
    }
    EXPECT_EQ(readAll(file), old);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("userdata.json")});
}

TEST_F(AtomicFileTest, ALinkAtThePathIsReplacedNotFollowed)
{
    // The target lies in a second folder, and its text would change if the write went through the
    // link. Replacing the directory entry leaves it alone and turns the path into a regular file.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("victim"));
    writeAll(target, "outside");
    const QString file = path("meta.json");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(file).constData()), 0);
    ASSERT_TRUE(AtomicFile::write(file, "ours"));
    EXPECT_EQ(readAll(target), "outside");
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_EQ(readAll(file), "ours");
}

TEST_F(AtomicFileTest, FailuresLeaveNothingBehind)
{
    // A folder at the path, a missing folder, a name that is no file name.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("full.png")));
    // A file cannot be renamed over a folder, so this fails only at the last step, when a
    // temporary may already exist. The listing below shows that it is gone.
    EXPECT_FALSE(AtomicFile::write(path("full.png"), "png"));
    EXPECT_TRUE(QFileInfo(path("full.png")).isDir());
    EXPECT_FALSE(AtomicFile::write(path("missing/thumb.png"), "png"));
    EXPECT_FALSE(AtomicFile::write(dir.path() + QLatin1Char('/'), "png"));
    // Compared before the long name is written, since that file stays in the folder.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("full.png")});
    // A very long name still gets a temporary name the file system takes.
    const QString longName = path(QByteArray(200, 'k').constData());
    EXPECT_TRUE(AtomicFile::write(longName, "k"));
}

TEST_F(AtomicFileTest, MovesAFinishedFileIntoPlace)
{
    const QString from = path("download.part");
    writeAll(from, "image bytes");
    const QString to = path("cached.jpg");
    writeAll(to, "old");
    // The last argument is the largest size accepted, in bytes. On success the source is gone and
    // the old target replaced.
    ASSERT_TRUE(AtomicFile::moveInto(from, to, 1024));
    EXPECT_EQ(readAll(to), "image bytes");
    EXPECT_FALSE(QFileInfo::exists(from));
    // The source no longer exists, and the failed call must not touch the target already in place.
    EXPECT_FALSE(AtomicFile::moveInto(from, to, 1024)); // nothing to move
    EXPECT_EQ(readAll(to), "image bytes");
}

TEST_F(AtomicFileTest, MovesAcrossFileSystemsByACheckedCopy)
{
    // /dev/shm is a tmpfs of its own on Linux; skip where it is missing or
    // shares our file system.
    struct stat shm {}, here {};
    // Different device numbers mean different file systems, where a plain rename fails and the
    // bytes have to be copied.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0
        || shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move from";
    // A writable array, because mkstemp puts the name it picked in place of the X's.
    char tmpl[] = "/dev/shm/atomic-test-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "across", 6), 6);
    ::close(fd);
    const QString from = QString::fromLocal8Bit(tmpl);
    const QString to = path("cached.png");
    // The file has 6 bytes: a limit of 5 refuses it and keeps the source, while 6 lets it through,
    // so the limit itself is allowed.
    EXPECT_FALSE(AtomicFile::moveInto(from, to, 5)); // larger than allowed
    EXPECT_TRUE(QFileInfo::exists(from));
    ASSERT_TRUE(AtomicFile::moveInto(from, to, 6));
    EXPECT_EQ(readAll(to), "across");
    EXPECT_FALSE(QFileInfo::exists(from));
}

TEST_F(AtomicFileTest, KeepingAsideNeverReplacesAnEarlierCopy)
{
    const QString file = path("defaults.json");
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 5, 7));
    // Date and time are padded with zeros, so 1 March 2026, 9:05:07 becomes 20260301-090507.
    const QString stem = file + QStringLiteral(".bad-20260301-090507");
    writeAll(file, "first");
    EXPECT_EQ(AtomicFile::keepAside(file, when), stem);
    EXPECT_FALSE(QFileInfo::exists(file));
    // A second damaged file within the same second, then one whose counted
    // name someone else already took.
    writeAll(file, "second");
    EXPECT_EQ(AtomicFile::keepAside(file, when), stem + QStringLiteral("-1"));
    writeAll(stem + QStringLiteral("-2"), "planted");
    writeAll(file, "third");
    // The plain name, -1 and -2 are all taken by now, so the count goes on to -3 and the planted
    // file keeps its text.
    EXPECT_EQ(AtomicFile::keepAside(file, when), stem + QStringLiteral("-3"));
    EXPECT_EQ(readAll(stem), "first");
    EXPECT_EQ(readAll(stem + QStringLiteral("-1")), "second");
    EXPECT_EQ(readAll(stem + QStringLiteral("-2")), "planted");
    EXPECT_EQ(readAll(stem + QStringLiteral("-3")), "third");
    // Nothing to move.
    EXPECT_EQ(AtomicFile::keepAside(file, when), std::nullopt);
    // The four kept copies are all that is left; the original name is free again.
    EXPECT_EQ(entries().size(), 4);
}
