#pragma once
#include <QString>

#include <optional>

struct Meme;

// Names of a record's files in the image caches. Every key comes from a path
// that the catalogue server chose, so each one is checked before it names a
// file: an empty key, "." and "..", a "/" or a NUL inside are refused.
namespace CacheKey {

// The last path component of `full` without its extension: memes/2024/Cat.JPEG
// gives Cat. Names the full image, its PNG copy and its download.
std::optional<QString> full(const Meme &meme);

// The last path component of `thumb`: thumbs/cat_t.jpg gives cat_t.jpg.
std::optional<QString> thumb(const Meme &meme);

// True when name is usable as one file name inside a cache folder.
bool isSafe(const QString &name);

}
