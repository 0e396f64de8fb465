#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// Reading a file that something outside the program named (a drop, a paste,
// a stored record): only a regular file, only up to a size, and never
// blocking on a FIFO or device.
namespace LocalFile {

// Large enough for any photograph or screenshot a user drops.
inline constexpr qint64 importCap = 64 * 1024 * 1024;

// The whole file when it is a regular file of at most maxBytes; nothing
// otherwise (missing, unreadable, a folder, FIFO, device or socket, too large).
std::optional<QByteArray> read(const QString &path, qint64 maxBytes = importCap);

}
