#pragma once
#include <chrono>
#include <cmath>

// Durations as the event log writes them: milliseconds, to the nearest tenth
// (halves away from zero).
namespace Elapsed {

inline double roundedMs(double ms) { return std::round(ms * 10) / 10; }

inline double msSince(std::chrono::steady_clock::time_point since,
                      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now())
{
    return roundedMs(std::chrono::duration<double, std::milli>(now - since).count());
}

}
