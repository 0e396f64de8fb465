#pragma once
#include <QString>

#include <optional>

// A folder a self-test may empty and fill on every run. It empties only what
// is plainly its own: a folder that is absent, empty, or marked by an earlier
// run; never the root, the home folder or the current folder.
namespace WorkFolder {

// The file an earlier run left to mark the folder as the test's own.
inline const QString marker = QStringLiteral(".quodlin-self-test");

// Empties and re-creates the folder, then marks it. The reason it was left
// alone, when it was.
std::optional<QString> prepare(const QString &path);

}
