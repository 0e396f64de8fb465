#include "Platform/AtomicFile.h"

#include "Platform/LocalFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

// The rename itself is durable only once the folder's entry is on disk too.
// Best effort: the new content is already in place when this runs.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool syncFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

}

bool AtomicFile::write(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    if (info.fileName().isEmpty())
        return false;
    // Hidden, and short enough for any file system whatever the name's length.
    QByteArray tmpl = folder + "/." + QFile::encodeName(info.fileName()).left(64) + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    struct stat st {};
    // A file system can accept a write it cannot keep (a full disk shows up
    // at the sync or as a short file): the size on disk after the sync is the
    // proof.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0
        && st.st_size == off_t(bytes.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(tmpl.constData(), target.constData()) != 0) {
        ::unlink(tmpl.constData());
        return false;
    }
    syncFolder(folder);
    return true;
}

bool AtomicFile::moveInto(const QString &from, const QString &path, qint64 maxBytes)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (!syncFile(source))
        return false;
    if (::rename(source.constData(), target.constData()) == 0) {
        syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
        return true;
    }
    if (errno != EXDEV)
        return false;
    const auto bytes = LocalFile::read(from, maxBytes);
    if (!bytes || !write(path, *bytes))
        return false;
    ::unlink(source.constData());
    return true;
}

std::optional<QString> AtomicFile::keepAside(const QString &path, const QDateTime &now)
{
    const QString stem = path + QStringLiteral(".bad-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray from = QFile::encodeName(path);
    for (int n = 0; n < 100; ++n) {
        const QString name = n == 0 ? stem : stem + QLatin1Char('-') + QString::number(n);
        const QByteArray to = QFile::encodeName(name);
        // No replacing in the rename itself: a check before it would race.
        int moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // File systems without that flag (network ones) refuse a second link to a taken name just as well.
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            moved = ::link(from.constData(), to.constData());
            if (moved == 0)
                ::unlink(from.constData());
        }
        if (moved == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return std::nullopt;
}
