#include "host.h"

// Bisection of x in an increasing grid. Returns r with grid[r-1] <= x <= grid[r]
// for grid[0] <= x <= grid[n-1] (r = 1 when x equals grid[0]), 0 below the grid
// and n-1 above it; the caller steps down once when grid[r] > x. Only
// comparisons, so a NaN x ends at n-1.
int binary_val(const double& x, const int& n, const double* grid)
{
    if (grid[0] > x)
        return 0;
    if (x > grid[n - 1])
        return n - 1;
    int lo = 0;
    int hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (x == grid[mid])
            return mid;
        if (grid[mid] > x) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return hi;
}
