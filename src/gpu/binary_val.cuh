#pragma once
// Device form of the bisection that places x in the increasing grid[0..n-1].
// Comparisons only, so it returns what the host form returns.
#include "deviceCode.h"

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

}  // namespace gpu
