#pragma once
#include <QString>

#include <optional>

// Images kept on this computer (the user's library, imported collections) are
// named by "file://" URLs in their records. Only records we build ourselves
// may carry such URLs, and only for files inside our own folders: the
// application's data folder, and any folder a library registers for itself.
namespace LocalFiles {

// The canonical path of the regular file that a "file://" URL names, when it
// lies inside one of our folders (symbolic links resolved); else nothing.
std::optional<QString> resolve(const QString &url);

// Adds a folder whose files records may name (a library opened on a folder of
// its own). Thread-safe.
void allowFolder(const QString &folder);

}
