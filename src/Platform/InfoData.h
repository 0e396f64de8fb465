#pragma once

// What a build compiles in: the text of its Info.json and its version. Each
// program links one generated definition; the library's is the default, and
// a program built with other deployment keys brings its own, so the
// library's is never linked into it.
namespace InfoData {
extern const char json[];
extern const char version[];
}
