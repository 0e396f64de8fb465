/*
 * Puts a downloaded archive on disk as a version folder and makes it the one that starts. The
 * steps build on each other: makeStaging gives a work folder inside the install root, checkArchive
 * compares the download with the feed's size and checksum, unpack extracts it and moves it under
 * versions, and switchTo points the `current` link at it. Work in progress stays under staging or
 * temporary names and reaches its final name by rename, so a half-unpacked tree does not appear
 * under versions. Failures return false or an empty value, with the reason in the caller's error
 * string.
 */
#include "Update/SoftwareUpdateInstall.h"

#include "Update/SoftwareUpdateFeed.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace {

// The limit is on archive entries, folders and links included: 100000 are accepted and the next
// one is refused.
constexpr int kMaxEntries = 100000;
const QString kStagingPrefix = QStringLiteral(".staging-");
const QString kLinkPrefix = QStringLiteral(".current-");

// Returns false so that a caller can report and leave in one statement; error may be null when the
// reason is not wanted.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The entry name as a path below the folder: relative, "." parts dropped, no
// "..". Empty for the folder itself; nothing when unsafe.
std::optional<QByteArray> relativeName(const QByteArray &raw)
{
    // A missing name arrives here as an empty array and is refused, unlike "." or "./", which
    // yield an empty path and mean the folder itself.
    if (raw.isEmpty() || raw.startsWith('/'))
        return std::nullopt;
    QByteArrayList kept;
    for (const QByteArray &part : raw.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
            return std::nullopt;
        kept.append(part);
    }
    return kept.join('/');
}

// A link target stays in the folder when it is relative and any ".." come
// first and climb no higher than the folder: the folders it climbs through
// are real ones (extraction never writes through a link), while a ".." after
// another part could follow a link out.
bool linkStaysInside(const QByteArray &name, const QByteArray &target)
{
    if (target.isEmpty() || target.startsWith('/'))
        return false;
    // The slashes in the cleaned name give the number of folders above the link. For lib/a/link
    // that is 2, so ../../x is accepted, ../../../x climbs too far, and x/../y is refused because
    // its ".." comes after a descent.
    const qsizetype depth = name.count('/');
    qsizetype climbs = 0;
    bool descended = false;
    for (const QByteArray &part : target.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (descended || ++climbs > depth)
                return false;
        } else {
            descended = true;
        }
    }
    return true;
}

// archive_free takes both read and write handles, so one deleter serves the two archives in
// extractArchive on every return.
struct ArchiveFree {
    void operator()(archive *a) const { archive_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

QString archiveError(archive *a)
{
    // libarchive gives null when it has recorded no message.
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

// Flushes the whole file system that holds the folder, which covers a tree of many files with one
// call instead of an fsync for each.
bool syncFolder(const QString &path)
{
    const int fd = open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = syncfs(fd) == 0;
    close(fd);
    return ok;
}

// Constructed before main, thus before relaunchNow can be registered. Exit work runs in reverse
// order, so the string still exists when the handler reads it.
std::string gRelaunch;

void relaunchNow()
{
    char *argv[] = {gRelaunch.data(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own detaches the new program from the terminal session and process group of
    // the one that is exiting.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    posix_spawn(&pid, gRelaunch.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
}

}

std::optional<SoftwareUpdate::InstallRoot> SoftwareUpdate::InstallRoot::containing(const QString &programPath)
{
    const QFileInfo program(programPath);
    // Resolves links, so a start through `current` leads to the real version folder. The result is
    // empty when the file does not exist.
    const QString real = program.canonicalFilePath();
    if (real.isEmpty() || !real.endsWith(QLatin1Char('/') + QLatin1String(kLauncher)))
        return std::nullopt;
    // Cuts the launcher and the slash before it, then walks up: /home/u/app/versions/0.2.0 is the
    // release, /home/u/app/versions its parent and /home/u/app the root.
    const QFileInfo release(real.chopped(qsizetype(std::strlen(kLauncher)) + 1));
    const QFileInfo versions(release.absolutePath());
    if (versions.fileName() != QLatin1String("versions") || !isVersion(release.fileName()))
        return std::nullopt;
    const QString root = versions.absolutePath();
    struct stat info{};
    // The root must belong to the user running the program and be writable, since staging folders
    // and the `current` link are created directly in it.
    if (stat(native(root).constData(), &info) != 0 || info.st_uid != getuid() || !QFileInfo(root).isWritable())
        return std::nullopt;
    // The program need not be the version `current` names, for instance when a switch has happened
    // since it started, but the link must name a valid one.
    InstallRoot install(root);
    if (install.currentVersion().isEmpty())
        return std::nullopt;
    return install;
}

QString SoftwareUpdate::InstallRoot::currentVersion() const
{
    const QString target = QFile::symLinkTarget(m_root + QStringLiteral("/current"));
    const QFileInfo info(target);
    // symLinkTarget returns an absolute path even for a relative link, so it can be compared with
    // the root. A link that leads elsewhere, or to a folder that is gone, counts as no current
    // version.
    if (target.isEmpty() || !isVersion(info.fileName()) || info.absolutePath() != m_root + QStringLiteral("/versions")
        || !info.isDir())
        return {};
    return info.fileName();
}

QString SoftwareUpdate::InstallRoot::launcher() const
{
    // The path goes through `current` and not a version folder, so after switchTo the same path
    // starts the new version.
    return m_root + QStringLiteral("/current/") + QLatin1String(kLauncher);
}

QString SoftwareUpdate::InstallRoot::makeStaging(QString *error) const
{
    // What an interrupted run left: its download folder, a link never renamed.
    const QDir root(m_root);
    // Removes every staging folder in the root, so a call while another download is in use would
    // delete that one. The names start with a dot and need QDir::Hidden to be listed.
    for (const QString &stale : root.entryList({kStagingPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden))
        QDir(root.filePath(stale)).removeRecursively();
    // QDir::System is needed to list links whose target is missing.
    for (const QString &stale : root.entryList({kLinkPrefix + QLatin1Char('*')}, QDir::AllEntries | QDir::System | QDir::Hidden))
        QFile::remove(root.filePath(stale));
    // The folder lies in the root so that unpack can rename out of it: rename does not work across
    // file systems. mkdtemp replaces the X characters in place and gives access to the owner
    // alone.
    QByteArray pattern = native(root.filePath(kStagingPrefix + QStringLiteral("XXXXXX")));
    if (!mkdtemp(pattern.data())) {
        fail(error, QStringLiteral("Could not make a folder for the download: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return {};
    }
    return QFile::decodeName(pattern);
}

// On failure the partial tree stays in staging, where the next makeStaging removes it.
bool SoftwareUpdate::InstallRoot::unpack(const QString &archive, const QString &version, const QString &staging,
                                         QString *error) const
{
    if (!isVersion(version))
        return fail(error, QStringLiteral("Not a version: %1").arg(version));
    // The current version's folder is in use, and the steps below would move it away, leaving
    // `current` without a target for a moment.
    if (version == currentVersion())
        return fail(error, QStringLiteral("Version %1 is already installed.").arg(version));
    const QString tree = staging + QStringLiteral("/tree");
    // mkdir also fails when the folder exists, so a staging folder serves for one unpacking.
    if (mkdir(native(tree).constData(), 0755) != 0)
        return fail(error, QStringLiteral("Could not make the folder for the new version."));
    if (!extractArchive(archive, tree, error))
        return false;
    // isFile and isExecutable follow links, hence the separate test that the launcher is a real
    // file.
    const QFileInfo launcher(tree + QLatin1Char('/') + QLatin1String(kLauncher));
    if (!launcher.isFile() || launcher.isSymLink() || !launcher.isExecutable())
        return fail(error, QStringLiteral("The update has no program to start."));
    // The data goes to disk before the rename below; otherwise a power loss could leave the
    // version under its final name with incomplete files.
    if (!syncFolder(tree))
        return fail(error, QStringLiteral("Could not write the new version to disk."));

    if (!QDir().mkpath(m_root + QStringLiteral("/versions")))
        return fail(error, QStringLiteral("Could not make the versions folder."));
    const QString destination = m_root + QStringLiteral("/versions/") + version;
    // An unpacked copy of this version that never became current makes way.
    const QFileInfo earlier(destination);
    // exists is false for a link with a missing target, so isSymLink is asked too. The old copy
    // moves into staging because rename cannot replace a folder that has contents.
    if ((earlier.exists() || earlier.isSymLink())
        && rename(native(destination).constData(), native(staging + QStringLiteral("/replaced")).constData()) != 0)
        return fail(error, QStringLiteral("Could not replace an earlier copy of version %1.").arg(version));
    if (rename(native(tree).constData(), native(destination).constData()) != 0)
        return fail(error, QStringLiteral("Could not move the new version into place."));
    return true;
}

bool SoftwareUpdate::InstallRoot::switchTo(const QString &version, QString *error) const
{
    const QString versions = m_root + QStringLiteral("/versions");
    if (!isVersion(version) || !QFileInfo(versions + QLatin1Char('/') + version).isDir())
        return fail(error, QStringLiteral("Version %1 is not unpacked.").arg(version));
    // Read before the link changes; afterwards it would name the new version, and the clean-up
    // would delete the one just replaced.
    const QString previous = currentVersion();
    // Relative, so the link stays valid when the whole install folder is moved.
    const QByteArray target = "versions/" + version.toLatin1();
    QByteArray link;
    // symlink does not overwrite, so a taken name is retried with another random one, such as
    // .current-00001a2b. Other errors end the loop at once, and a tenth collision does too.
    for (int attempt = 0;; ++attempt) {
        link = native(m_root + QLatin1Char('/') + kLinkPrefix + QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0')));
        if (symlink(target.constData(), link.constData()) == 0)
            break;
        if (errno != EEXIST || attempt > 8)
            return fail(error, QStringLiteral("Could not make the new link: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    // rename replaces `current` in one step, so a program starting meanwhile finds either the old
    // version or the new one, never a missing link.
    if (rename(link.constData(), native(m_root + QStringLiteral("/current")).constData()) != 0) {
        unlink(link.constData());
        return fail(error, QStringLiteral("Could not switch to version %1.").arg(version));
    }
    // From here the switch has taken effect, so neither a failed flush nor a failed clean-up turns
    // the result into an error.
    syncFolder(m_root);

    // The version replaced stays for going back; older ones go.
    const QDir folder(versions);
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Going from 0.3.0 to 0.4.0 keeps these two and removes 0.2.0. Folders whose names are not
        // versions are left alone.
        if (name != version && name != previous && isVersion(name))
            QDir(folder.filePath(name)).removeRecursively();
    }
    return true;
}

bool SoftwareUpdate::checkArchive(const QString &file, const FeedItem &item, QString *error)
{
    QFile archive(file);
    if (!archive.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("The downloaded update cannot be read."));
    // The size is compared first, so a cut-off download is reported as such without hashing it.
    if (archive.size() != item.size)
        return fail(error, QStringLiteral("The downloaded update has %1 bytes instead of %2.").arg(archive.size()).arg(item.size));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData returns false when reading fails. Both sides are 32 raw bytes, not hex.
    if (!hash.addData(&archive) || hash.result() != item.sha256)
        return fail(error, QStringLiteral("The downloaded update does not match its checksum."));
    return true;
}

// Streams the archive entry by entry: each name and link is checked, rewritten to lie below
// folder, and then written. It stops at the first error and leaves what is already unpacked for
// the caller to discard.
bool SoftwareUpdate::extractArchive(const QString &archivePath, const QString &folder, QString *error)
{
    // Canonical, so that the secure-links check meets no link above the folder.
    const QByteArray base = native(QFileInfo(folder).canonicalFilePath());
    if (base.isEmpty())
        return fail(error, QStringLiteral("The folder to unpack into is missing."));
    ArchivePtr in(archive_read_new());
    // Only tar is enabled, plain or compressed with gzip or xz; other formats fail to open.
    archive_read_support_format_tar(in.get());
    archive_read_support_filter_gzip(in.get());
    archive_read_support_filter_xz(in.get());
    ArchivePtr out(archive_write_disk_new());
    // The entries get absolute paths below, so ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS would refuse
    // them all and is not among the options.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                  | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    if (archive_read_open_filename(in.get(), native(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        return fail(error, QStringLiteral("The update cannot be opened: %1").arg(archiveError(in.get())));

    qint64 total = 0;
    for (int count = 0;; ++count) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // libarchive's codes fall as they get worse, so this lets warnings pass and stops at
        // failed or fatal results.
        if (status < ARCHIVE_WARN)
            return fail(error, QStringLiteral("The update is damaged: %1").arg(archiveError(in.get())));
        if (count >= kMaxEntries)
            return fail(error, QStringLiteral("The update holds too many files."));
        const QByteArray raw = archive_entry_pathname(entry);
        const auto name = relativeName(raw);
        if (!name)
            return fail(error, QStringLiteral("The update holds an unsafe name: %1").arg(QString::fromLocal8Bit(raw)));
        // The entry for the folder itself, often "./", is skipped because the folder already
        // exists.
        if (name->isEmpty())
            continue;
        if (const char *hardlink = archive_entry_hardlink(entry)) {
            const auto target = relativeName(hardlink);
            if (!target || target->isEmpty())
                return fail(error, QStringLiteral("The update holds an unsafe link: %1").arg(QString::fromLocal8Bit(raw)));
            // A hard link names its target from the top of the archive. Left relative, it would be
            // looked up from the process's working directory.
            const QByteArray targetPath = base + '/' + *target;
            // A second name of a symbolic link keeps its target text but not
            // its place, so a target judged safe where it was may leave the
            // folder from here.
            struct stat info{};
            // lstat looks at the link itself where stat would follow it. For example, a/b/l
            // pointing to ../x stays inside, but the same text under the top-level name l would
            // leave the folder.
            if (lstat(targetPath.constData(), &info) == 0 && S_ISLNK(info.st_mode))
                return fail(error, QStringLiteral("The update holds a hard link to a link: %1").arg(QString::fromLocal8Bit(raw)));
            archive_entry_set_hardlink(entry, targetPath.constData());
        } else {
            switch (archive_entry_filetype(entry)) {
            case AE_IFREG:
            case AE_IFDIR:
                break;
            case AE_IFLNK: {
                const char *target = archive_entry_symlink(entry);
                if (!target || !linkStaysInside(*name, target))
                    return fail(error, QStringLiteral("The update holds a link out of its folder: %1").arg(QString::fromLocal8Bit(raw)));
                break;
            }
            // Devices, pipes and sockets end the unpacking instead of being skipped.
            default:
                return fail(error, QStringLiteral("The update holds a special file: %1").arg(QString::fromLocal8Bit(raw)));
            }
        }
        // Drops set-user-ID, set-group-ID and sticky bits and write access for group and others:
        // 04777 becomes 0755, 0666 becomes 0644.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        archive_entry_set_pathname(entry, (base + '/' + *name).constData());
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            return fail(error, QStringLiteral("Could not unpack %1: %2").arg(QString::fromLocal8Bit(raw), archiveError(out.get())));
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(in.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read < ARCHIVE_WARN)
                return fail(error, QStringLiteral("The update is damaged: %1").arg(archiveError(in.get())));
            total += qint64(size);
            // Counts the bytes that come out, over all entries and before each block is written,
            // so a small archive that expands enormously is stopped before it fills the disk.
            if (total >= kMaxArchiveBytes)
                return fail(error, QStringLiteral("The update unpacks to too many bytes."));
            if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN)
                return fail(error, QStringLiteral("Could not unpack %1: %2").arg(QString::fromLocal8Bit(raw), archiveError(out.get())));
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return fail(error, QStringLiteral("Could not unpack %1: %2").arg(QString::fromLocal8Bit(raw), archiveError(out.get())));
    }
    // Closing applies what libarchive postpones, such as folder times, which writing files into
    // the folders would change. Leaving it to ArchiveFree would lose an error.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return fail(error, QStringLiteral("Could not finish unpacking: %1").arg(archiveError(out.get())));
    return true;
}

// The start happens in an exit handler, so it needs a normal exit: _exit or a fatal signal skips
// it. Calling again only replaces the path, and the program is still started once.
void SoftwareUpdate::relaunchAtExit(const QString &launcher)
{
    static bool registered = false;
    gRelaunch = native(launcher).toStdString();
    if (!registered)
        registered = std::atexit(relaunchNow) == 0;
}
