/*
 * Turns a file URL into a canonical path and gives it back only when it lies under the data folder
 * or a registered one. The registered folders are shared by all callers, so gMutex guards each use
 * of the list.
 */
#include "Store/LocalFiles.h"

#include "Platform/Paths.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <mutex>

namespace {

std::mutex gMutex;
QStringList gFolders;

// The path must already be canonical. The added slash keeps /data/lib2 from passing as inside
// /data/lib, and a folder that does not exist holds nothing.
bool inside(const QString &path, const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !root.isEmpty() && path.startsWith(root + QLatin1Char('/'));
}

}

std::optional<QString> LocalFiles::resolve(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.isLocalFile())
        return std::nullopt;
    const QFileInfo info(parsed.toLocalFile());
    const QString path = info.canonicalFilePath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    if (inside(path, Paths::appSupport()))
        return path;
    std::lock_guard lock(gMutex);
    for (const QString &folder : std::as_const(gFolders))
        if (inside(path, folder))
            return path;
    return std::nullopt;
}

void LocalFiles::allowFolder(const QString &folder)
{
    std::lock_guard lock(gMutex);
    if (!gFolders.contains(folder))
        gFolders.append(folder);
}
