#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// Reading files (and appending to our own line files): only a regular file,
// only up to a size, and never blocking on a FIFO or device.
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

// Appends to one of our own line files (a log, a queue): created with mode
// 0600 when missing; only a regular file, never through a link, never
// blocking. O_APPEND keeps each call's bytes together even when another run
// of the program appends too. False when not all of it was written.
bool append(const QString &path, const QByteArray &bytes);

// Whether root/relative is a folder reached from root through real folders
// only, never a link: the test before writing inside it.
bool isFolderInside(const QString &root, const QString &relative);

}
