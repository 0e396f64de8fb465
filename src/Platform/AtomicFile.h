#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The one way the program writes a whole file it owns (records, settings,
// images, cached downloads): the bytes go to a temporary file in the same
// folder, which is flushed, synced to disk and checked for its size before it
// is renamed over the old file. A reader sees the old content or the new, never
// a part; a link at the path is replaced itself, never followed. New files are
// private (mode 0600).
namespace AtomicFile {

// False on any failure (no space, no folder, a folder at the path...): the
// temporary file is removed and whatever was at the path stays as it was.
bool write(const QString &path, const QByteArray &bytes);

// Moves a finished file into place under path in one step: a rename, or when
// the two lie on different file systems, a checked copy through write(). The
// source is gone afterwards only when the move succeeded.
bool moveInto(const QString &from, const QString &path, qint64 maxBytes);

// Keeps a file that could not be read, for a person to look at, before a
// fresh one takes its place: moves it to "<path>.bad-<local date>-<time>", with
// "-<count>" after it when that name is taken. An earlier copy is never
// replaced. The new name, or nothing when the file could not be moved.
std::optional<QString> keepAside(const QString &path, const QDateTime &now = QDateTime::currentDateTime());

}
