/*
 * Extracts archives built by the fixtures into real temporary folders and then inspects the file
 * system for what was and was not written. The extraction tests call extractArchive directly,
 * while the install test takes an InstallRoot through makeStaging, unpack and switchTo in that
 * order. Unpacking adds a version beside the current one, and the switch then changes which one
 * the launcher starts. A failure at an earlier step must therefore leave the running version as it
 * was.
 */
#include "Update/SoftwareUpdateInstall.h"
#include "Update/SoftwareUpdateFixtures.h"

#include "support/Files.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace SoftwareUpdate;
using UpdateFixtures::Entry;

namespace {

// Lists hidden files, dangling links and pipes too, so a stray entry of an unusual kind still
// shows up. Links to folders are listed but not followed, and sorting makes two snapshots
// comparable, as the iterator promises no order.
QStringList everything(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    found.sort();
    return found;
}

// Resolves links in the temporary path, so that results compare equal as strings with paths the
// code under test has resolved.
QString canonical(const QTemporaryDir &dir)
{
    return QFileInfo(dir.path()).canonicalFilePath();
}

}

TEST(SoftwareUpdateInstall, HostileArchivesWriteNothingOutside)
{
    QTemporaryDir dir;
    const QString base = canonical(dir);
    const QString outside = base + QStringLiteral("/outside");
    // Opens every case, so the archive starts with an entry that is fine in itself and the refusal
    // has to come from what follows.
    const Entry harmless{"ok.txt", Entry::file, "fine"};
    struct Case {
        const char *what;
        QList<Entry> entries;
    };
    // Names count from base/tree, so "a/../../x" would land on base/x. In "link climbing after a
    // part", "self/.." read as text is the tree itself, but self leads to the tree, so ".." from
    // there is base. In "hard link to a deep link", a/deep points at tree/outside and stays
    // inside, yet the same link seen as top, one folder higher, points at base/outside.
    const Case cases[] = {
        {"parent entry", {harmless, {"../x", Entry::file, "escaped"}}},
        {"parent inside a name", {harmless, {"a/../../x", Entry::file, "escaped"}}},
        {"absolute name", {harmless, {QFile::encodeName(outside), Entry::file, "escaped"}}},
        {"link out of the tree", {harmless, {"link", Entry::symlink, "../.."}, {"link/x", Entry::file, "escaped"}}},
        {"absolute link", {harmless, {"link", Entry::symlink, QFile::encodeName(base)}, {"link/x", Entry::file, "escaped"}}},
        {"link climbing after a part", {harmless, {"self", Entry::symlink, "."}, {"up", Entry::symlink, "self/.."}}},
        {"hard link out", {harmless, {"x", Entry::hardlink, "../outside"}}},
        {"hard link to a deep link", {harmless, {"a/deep", Entry::symlink, "../outside"}, {"top", Entry::hardlink, "a/deep"}}},
        {"fifo", {harmless, {"pipe", Entry::fifo, {}}}},
    };
    writeAll(outside, "untouched");
    for (const Case &c : cases) {
        const QString tree = base + QStringLiteral("/tree");
        // A link left by one case would change where the names of the next one lead.
        QDir(tree).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(tree));
        const QString archive = base + QStringLiteral("/archive.tar.gz");
        writeAll(archive, UpdateFixtures::tarGz(c.entries));
        // Taken after the archive is written, so the archive is in both lists.
        const QStringList before = everything(base);
        QString error;
        EXPECT_FALSE(extractArchive(archive, tree, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        QStringList after = everything(base);
        // A refused archive may have left parts inside the tree, so only paths outside it are
        // compared. The slash keeps the tree folder itself, and a sibling whose name merely starts
        // with "tree", in the comparison.
        after.removeIf([&](const QString &path) { return path.startsWith(tree + QLatin1Char('/')); });
        EXPECT_EQ(after, before) << c.what;
        EXPECT_EQ(readAll(outside), QByteArray("untouched")) << c.what;
        EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/x"))) << c.what;
    }
}

TEST(SoftwareUpdateInstall, ExtractionKeepsLinksInsideAndDropsSpecialBits)
{
    QTemporaryDir dir;
    const QString tree = canonical(dir) + QStringLiteral("/tree");
    ASSERT_TRUE(QDir().mkpath(tree));
    const QString archive = dir.filePath(QStringLiteral("a.tar.gz"));
    // "./bin/tool" and the hard link's "bin/tool" have to be taken as the same file. The link
    // lib/sub/up climbs two folders from lib/sub to the top of the tree and goes down into bin, so
    // it stays inside despite its dots.
    writeAll(archive, UpdateFixtures::tarGz({{"./bin/tool", Entry::file, "#!/bin/sh\n", 04777},
                                             {"lib/libq.so.1", Entry::file, "elf"},
                                             {"lib/libq.so", Entry::symlink, "libq.so.1"},
                                             {"lib/sub/up", Entry::symlink, "../../bin/tool"},
                                             {"bin/same", Entry::hardlink, "bin/tool"}}));
    QString error;
    ASSERT_TRUE(extractArchive(archive, tree, &error)) << error.toStdString();
    struct stat info{};
    ASSERT_EQ(stat(QFile::encodeName(tree + QStringLiteral("/bin/tool")).constData(), &info), 0);
    // Of 04777, the set-user-ID bit and the write bits for group and others are gone, which leaves
    // 0755.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(readAll(tree + QStringLiteral("/lib/libq.so")), QByteArray("elf"));
    EXPECT_EQ(readAll(tree + QStringLiteral("/lib/sub/up")), QByteArray("#!/bin/sh\n"));
    EXPECT_EQ(readAll(tree + QStringLiteral("/bin/same")), QByteArray("#!/bin/sh\n"));
}

TEST(SoftwareUpdateInstall, InterruptedInstallLeavesCurrentWhole)
{
    QTemporaryDir dir;
    const QString root = UpdateFixtures::makeInstall(canonical(dir), QStringLiteral("0.1.0"));
    ASSERT_FALSE(root.isEmpty());
    const InstallRoot install(root);
    ASSERT_EQ(install.currentVersion(), QStringLiteral("0.1.0"));

    // The download ends halfway through the archive.
    const QByteArray whole = UpdateFixtures::release(QStringLiteral("0.2.0"));
    QString error;
    QString staging = install.makeStaging(&error);
    ASSERT_FALSE(staging.isEmpty()) << error.toStdString();
    // The mask is hexadecimal, with one digit each for user, group and others in Qt's flags, so
    // the folder must give the last two no access.
    EXPECT_EQ(QFileInfo(staging).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    writeAll(staging + QStringLiteral("/archive"), whole.left(whole.size() / 2));
    EXPECT_FALSE(install.unpack(staging + QStringLiteral("/archive"), QStringLiteral("0.2.0"), staging, &error));
    EXPECT_EQ(install.currentVersion(), QStringLiteral("0.1.0"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/versions/0.2.0")));
    EXPECT_EQ(UpdateFixtures::runProgram(install.launcher()), QStringLiteral("0.1.0"));

    // A release without its program is not unpacked either.
    writeAll(staging + QStringLiteral("/archive"), UpdateFixtures::tarGz({{"share/readme.txt", Entry::file, "x"}}));
    QDir(staging + QStringLiteral("/tree")).removeRecursively();
    EXPECT_FALSE(install.unpack(staging + QStringLiteral("/archive"), QStringLiteral("0.2.0"), staging, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no program"))) << error.toStdString();
    // Version 0.2.0 was not put in place, so there is nothing to switch to.
    EXPECT_FALSE(install.switchTo(QStringLiteral("0.2.0"), &error));
    EXPECT_EQ(UpdateFixtures::runProgram(install.launcher()), QStringLiteral("0.1.0"));

    // The next attempt clears the leftovers, installs and keeps one version back.
    UpdateFixtures::makeInstall(root, QStringLiteral("0.0.9"));
    // Installing 0.1.0 again after 0.0.9 makes it current once more, with an older version beside
    // it for the switch to remove.
    UpdateFixtures::makeInstall(root, QStringLiteral("0.1.0"));
    ASSERT_EQ(::symlink("versions/0.0.9", QFile::encodeName(root + QStringLiteral("/.current-0badf00d")).constData()), 0);
    staging = install.makeStaging(&error);
    // The staging folder of the failed attempts still existed, so a count of one shows that
    // makeStaging removed it.
    EXPECT_EQ(QDir(root).entryList({QStringLiteral(".staging-*")}, QDir::Dirs | QDir::Hidden).size(), 1);
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("/.current-0badf00d")).isSymLink());
    writeAll(staging + QStringLiteral("/archive"), whole);
    ASSERT_TRUE(install.unpack(staging + QStringLiteral("/archive"), QStringLiteral("0.2.0"), staging, &error))
        << error.toStdString();
    EXPECT_EQ(install.currentVersion(), QStringLiteral("0.1.0"));
    ASSERT_TRUE(install.switchTo(QStringLiteral("0.2.0"), &error)) << error.toStdString();
    EXPECT_EQ(install.currentVersion(), QStringLiteral("0.2.0"));
    EXPECT_EQ(QFile::symLinkTarget(root + QStringLiteral("/current")), root + QStringLiteral("/versions/0.2.0"));
    EXPECT_EQ(UpdateFixtures::runProgram(install.launcher()), QStringLiteral("0.2.0"));
    // The version just left stays as the one to go back to, and 0.0.9 is gone.
    EXPECT_EQ(QDir(root + QStringLiteral("/versions")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("0.1.0"), QStringLiteral("0.2.0")}));
    EXPECT_TRUE(QDir(root).entryList({QStringLiteral(".current-*")}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty());
    EXPECT_FALSE(install.unpack(staging + QStringLiteral("/archive"), QStringLiteral("0.2.0"), staging, &error));
}

TEST(SoftwareUpdateInstall, OnlyAProgramInAnInstallHasOne)
{
    QTemporaryDir dir;
    const QString root = UpdateFixtures::makeInstall(canonical(dir) + QStringLiteral("/opt"), QStringLiteral("0.1.0"));
    const auto install = InstallRoot::containing(root + QStringLiteral("/current/bin/quodlin"));
    ASSERT_TRUE(install);
    EXPECT_EQ(install->path(), root);
    EXPECT_EQ(install->launcher(), root + QStringLiteral("/current/bin/quodlin"));
    EXPECT_TRUE(InstallRoot::containing(root + QStringLiteral("/versions/0.1.0/bin/quodlin")));
    EXPECT_FALSE(InstallRoot::containing(QStringLiteral("/usr/bin/quodlin")));
    EXPECT_FALSE(InstallRoot::containing(QStringLiteral("/bin/sh")));
    writeAll(canonical(dir) + QStringLiteral("/quodlin"), "x");
    // The right file name is not enough; the folders around it decide.
    EXPECT_FALSE(InstallRoot::containing(canonical(dir) + QStringLiteral("/quodlin")));
    QFile::remove(root + QStringLiteral("/current"));
    // The program is still there, but without the current link its folder no longer counts as an
    // install.
    EXPECT_FALSE(InstallRoot::containing(root + QStringLiteral("/versions/0.1.0/bin/quodlin")));
}
