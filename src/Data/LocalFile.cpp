#include "Data/LocalFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalFile {

std::optional<QByteArray> read(const QString &path, qint64 maxBytes)
{
    if (path.isEmpty())
        return std::nullopt;
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes;
    if (ok) {
        // The size is only a hint (the file may grow): read at most one byte
        // past the cap to tell a file that grew too large.
        bytes.resize(qsizetype(st.st_size));
        qsizetype have = 0;
        for (;;) {
            if (have == bytes.size()) {
                if (bytes.size() > maxBytes)
                    break;
                bytes.resize(qMin<qsizetype>(bytes.size() + 64 * 1024, maxBytes + 1));
            }
            const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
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

}
