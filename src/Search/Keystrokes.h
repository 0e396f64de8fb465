#pragma once
#include <QStringList>

// What the keystroke benchmarks type: a few queries key by key, every prefix
// one keystroke text, so the program's benchmark and the index's time the same.
namespace Keystrokes {
QStringList typed();
}
