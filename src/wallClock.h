#pragma once
// Wall-clock timing of whole solves: processor time would add up every core
// the device kernels run on.
#include <chrono>

using WallClock = std::chrono::steady_clock;

// Seconds since start.
inline double secondsSince(WallClock::time_point start)
{
    return std::chrono::duration<double>(WallClock::now() - start).count();
}
