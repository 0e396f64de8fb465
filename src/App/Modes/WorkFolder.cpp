/*
 * Checks that a folder may be emptied, then empties, re-creates and marks it. The checks all come
 * before the removal, and the first that fails returns its reason.
 */
#include "App/Modes/WorkFolder.h"

#include "Platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

std::optional<QString> WorkFolder::prepare(const QString &path)
{
    const QFileInfo info(path);
    // Canonical paths see through links and "..", so another spelling of the home folder is caught
    // too. A path that does not exist gives an empty one, which must match nothing.
    const QString canonical = info.canonicalFilePath();
    for (const QString &kept : {QDir::rootPath(), QDir::homePath(), QDir::currentPath()}) {
        if (!canonical.isEmpty() && canonical == QFileInfo(kept).canonicalFilePath())
            return QStringLiteral("is the root, home or current folder");
    }
    // Asked before exists(), which follows links and is false for a dangling one.
    if (info.isSymLink())
        return QStringLiteral("is a link");
    if (info.exists()) {
        if (!info.isDir())
            return QStringLiteral("is not a folder");
        const QDir dir(path);
        // The marker is a dot file: without Hidden it would not be listed.
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!entries.isEmpty() && !entries.contains(marker))
            return QStringLiteral("holds files a self-test did not write");
        QDir(path).removeRecursively();
    }
    QDir().mkpath(path);
    AtomicFile::write(QDir(path).filePath(marker), QByteArray());
    return std::nullopt;
}
