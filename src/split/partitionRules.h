#pragma once
// The rules of a solve split into contiguous ranges of whole blocks, apart
// from the messaging: which blocks a rank steps, and how the ranks' own
// largest changes make the one a single scan of every state finds.
#include <cmath>

namespace partition {

struct BlockRange {
    int first = 0;
    int count = 0;
};

// Rank r of `ranks` takes blocks/ranks blocks, the first blocks % ranks
// ranks one more, in rank order. Needs 1 <= ranks <= blocks.
inline BlockRange blockRange(int blocks, int ranks, int rank)
{
    const int base = blocks / ranks;
    const int extra = blocks % ranks;
    return BlockRange{rank * base + (rank < extra ? rank : extra), base + (rank < extra ? 1 : 0)};
}

// A rank's largest change: its value (signed) at a state index; index -1
// for none.
struct Largest {
    double change = 0.0;
    long long state = -1;
};

// The first of ranks' results (in rank order, ranges ascending) as one scan
// from the first state would give it: larger magnitudes replace, ties keep
// the lower state, and a NaN at state 0 (where the scan starts) stays.
inline Largest combineLargest(const Largest* ofRank, int ranks)
{
    Largest best;
    for (int r = 0; r < ranks; ++r) {
        const Largest& c = ofRank[r];
        if (c.state < 0)
            continue;
        if (best.state < 0) {
            if (std::isnan(c.change) && c.state != 0)
                continue;
            best = c;
            continue;
        }
        if (std::isnan(best.change))
            break;  // the scan started on a NaN: nothing replaces it
        if (std::fabs(c.change) > std::fabs(best.change) ||
            (std::fabs(c.change) == std::fabs(best.change) && c.state < best.state))
            best = c;
    }
    return best;
}

// Within n elements: the position of the first of largest magnitude,
// NaNs passed over; -1 when every element is NaN (or n is 0).
inline long long largestNotNaN(const double* x, long long n)
{
    long long at = -1;
    double magnitude = -1.0;
    for (long long k = 0; k < n; ++k) {
        const double m = std::fabs(x[k]);
        if (m > magnitude) {
            magnitude = m;
            at = k;
        }
    }
    return at;
}

}  // namespace partition
