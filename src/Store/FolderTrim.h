#pragma once
#include <QString>

#include <cstdint>
#include <optional>

// Shrinks one cache folder to a size cap, oldest files first. Files modified
// in the last two minutes are spared: they were just downloaded, converted,
// read or touched, and someone may be using them.
namespace FolderTrim {

// Runs on the calling thread. Gives the total left when the folder was above
// the cap and a walk ran (possibly still above it), nothing when the folder
// was within the cap or could not be listed. Removal failures are ignored.
std::optional<std::int64_t> run(const QString &folder, std::int64_t maxBytes);

}
