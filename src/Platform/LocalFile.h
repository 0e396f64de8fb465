#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// Reading files: only a regular file, only up to a size, and never blocking
// on a FIFO or device.
namespace LocalFile {

// Large enough for any photograph or screenshot a user drops.
inline constexpr qint64 importCap = 64 * 1024 * 1024;

// A file that something outside the program named (a drop, a paste, an
// import). The whole file when it is a regular file of at most maxBytes;
// nothing otherwise (missing, unreadable, a folder, FIFO, device or socket,
// too large).
std::optional<QByteArray> read(const QString &path, qint64 maxBytes = importCap);

// A file inside one of our own folders: as read(), and no part of the path
// below root may be a link (a planted link would lead out of the folder).
// relative holds plain names joined by "/", never "." or "..".
std::optional<QByteArray> readInside(const QString &root, const QString &relative, qint64 maxBytes);

// Whether root/relative is a folder reached from root through real folders
// only, never a link: the test before writing inside it.
bool isFolderInside(const QString &root, const QString &relative);

}
