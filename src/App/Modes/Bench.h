#pragma once
#include <QString>

class MemeStore;

// The two developer benchmarks. Each loads a catalogue through the store,
// runs its scenarios as a chain of steps on the GUI thread, prints its
// figures beside a bare peer's and ends the process itself: 0 when it ran to
// its end, 1 on a failure or when a step passed its deadline.
namespace Bench {

// Keystroke search: the stress catalogue, in memory, through the full-text
// index and through the bare statement on the same file, then the cloud.
void run(MemeStore &store);
// Download scheduling: six drag and wait scenarios on the store, then the
// same files fetched by plain parallel transfers.
void prefetch(MemeStore &store);

// Milliseconds to the nearest tenth, always with a fractional digit: "12.0".
QString ms(double milliseconds);
// A time with its unit, so a fast one keeps its digits: "12.3 ms", or
// "42.0 µs" below a millisecond.
QString duration(double milliseconds);
// How many times ours the peer's figure is, from the unrounded figures: "1.33x";
// "-" without a peer figure.
QString ratio(double ours, double peer);

}
