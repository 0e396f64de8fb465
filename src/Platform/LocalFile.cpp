/*
 * Reads and appends to regular files through POSIX descriptors, with a size cap on reading. The
 * type is checked on the descriptor after opening, so the check and the transfer concern the same
 * file even if the path is replaced in between. Paths given relative to a root are walked one
 * folder at a time by openInside, and readOpen then takes over the descriptor and closes it.
 */
#include "Platform/LocalFile.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Reads the open file whole and closes it.
std::optional<QByteArray> readOpen(int fd, qint64 maxBytes)
{
    QByteArray bytes;
    struct stat st {};
    // Folders, FIFOs and devices are turned away here, as is a file already over the cap.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes;
    if (ok) {
        // The size is only a hint (the file may grow): read at most one byte
        // past the cap to tell a file that grew too large.
        bytes.resize(qsizetype(st.st_size));
        qsizetype have = 0;
        for (;;) {
            // With maxBytes 100 and a 100-byte file, the full buffer grows to 101 and the next
            // read returns 0, so the file is accepted. Had it grown meanwhile, the 101st byte
            // would arrive, the loop would stop and the length check below would reject it.
            if (have == bytes.size()) {
                if (bytes.size() > maxBytes)
                    break;
                bytes.resize(qMin<qsizetype>(bytes.size() + 64 * 1024, maxBytes + 1));
            }
            const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // Zero is the end of the file; a negative count is a real error, as EINTR was
                // retried above.
                ok = n == 0;
                break;
            }
            have += n;
        }
        bytes.truncate(have);
        ok = ok && have <= maxBytes;
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return bytes;
}

// Opens root/relative, each name below root opened without following a link;
// the last one with lastFlags. -1 on any failure.
int openInside(const QString &root, const QString &relative, int lastFlags)
{
    const QStringList names = relative.split(QLatin1Char('/'));
    // Refuses names that could leave root or stand for no entry: "a/../b", "/a", "a//b" and the
    // empty path all fail before anything is opened.
    for (const QString &name : names)
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return -1;
    // Opened without O_NOFOLLOW, so root itself may be a link.
    int fd = ::open(QFile::encodeName(root).constData(), kFolderFlags);
    for (qsizetype i = 0; fd >= 0 && i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        // For "a/b.txt", "a" is opened as a folder relative to root, then "b.txt" relative to "a".
        // Each step starts from an open descriptor, so renaming a folder already passed cannot
        // redirect the walk. A failed step leaves -1, which ends the loop.
        const int next = ::openat(fd, QFile::encodeName(names[i]).constData(),
                                  (last ? lastFlags : kFolderFlags) | O_NOFOLLOW);
        ::close(fd);
        fd = next;
    }
    return fd;
}

}

namespace LocalFile {

std::optional<QByteArray> read(const QString &path, qint64 maxBytes)
{
    if (path.isEmpty())
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(path).constData(), kFileFlags);
    if (fd < 0)
        return std::nullopt;
    return readOpen(fd, maxBytes);
}

std::optional<QByteArray> readInside(const QString &root, const QString &relative, qint64 maxBytes)
{
    const int fd = openInside(root, relative, kFileFlags);
    if (fd < 0)
        return std::nullopt;
    return readOpen(fd, maxBytes);
}

bool append(const QString &path, const QByteArray &bytes)
{
    // O_APPEND places each write at the current end of the file. The mode 0600 applies only when
    // this call creates the file.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    qsizetype written = 0;
    while (ok && written < bytes.size()) {
        // A write may accept only part of the bytes, so the loop goes on from what was taken. A
        // later failure returns false but leaves the earlier part in the file.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += n;
    }
    // close comes first in the condition so that it runs even after a failed write; an error it
    // reports also counts as failure.
    return ::close(fd) == 0 && ok;
}

bool isFolderInside(const QString &root, const QString &relative)
{
    // O_DIRECTORY in the flags makes the open fail for anything but a folder, so success alone is
    // the answer.
    const int fd = openInside(root, relative, kFolderFlags);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

}
