#pragma once
// Device form of the bisection that places x in the increasing grid[0..n-1].
// Comparisons only, so it returns what the host form returns.
#include "deviceCode.h"
#include "deviceTraits.cuh"

namespace gpu {

VFI_DEVICE_FN int binary_val(double x, int n, const double* grid)
{
    if (grid[0] > x)
        return 0;
    if (grid[n - 1] < x)
        return n - 1;
    int lo = 0;
    int hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (x == grid[mid])
            return mid;
        if (grid[mid] > x)
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

// binary_val for a group of lanes: lane by lane the same tests in the same
// order with the same sense, so each lane returns what binary_val returns
// for it. The lanes take their bisection steps in turn, and each step moves
// its ends by selection rather than by a branch, so that the lanes' searches
// overlap and nothing waits on a comparison; a hit closes the lane's bracket
// on the grid point found.
VFI_DEVICE_FN LaneIndex binary_val_lanes(LaneDouble x, int n, const double* grid)
{
    LaneIndex lo{};
    LaneIndex hi{};
    for (int l = 0; l < laneWidth; ++l) {
        const double xl = laneOf(x, l);
        const bool below = grid[0] > xl;
        const bool above = grid[n - 1] < xl;
        // A lane settled by the first two tests starts on an empty bracket at its result.
        setLane(lo, l, below ? 0 : above ? n - 1 : 0);
        setLane(hi, l, below ? 0 : n - 1);
    }
    for (bool stepped = true; stepped;) {
        stepped = false;
        for (int l = 0; l < laneWidth; ++l) {
            const int lol = laneOf(lo, l);
            const int hil = laneOf(hi, l);
            if (hil - lol <= 1)
                continue;
            stepped = true;
            const double xl = laneOf(x, l);
            const int mid = (lol + hil) >> 1;  // the ends are never negative
            const double g = grid[mid];
            setLane(lo, l, chooseAbove(g, xl, lol, mid));
            // On a hit (g == x) as when g is above x, the upper end moves to mid.
            setLane(hi, l, chooseAtLeast(g, xl, mid, hil));
        }
    }
    return hi;
}

}  // namespace gpu
