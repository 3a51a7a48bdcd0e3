#pragma once
// Warm-started device search, for maximising steps that follow a maximising
// step: a state's choice moves by a grid point or two from one step to the
// next, so a walk from the choice the previous step left in G reaches the
// peak of the candidate values in a few evaluations, where the bisection of
// binary_max needs about two per halving of the whole bracket, and its upper
// end a bracketing search.
//
// The walk compares neighbours as binary_max does (a strict >, false for a
// NaN) and stops on a strict local peak. On candidate values that are
// strictly single-peaked over the bracket that peak is the only one and the
// one binary_max finds, so the two choose the same index with the same value.
// On values that are not, the walk may stop on another local peak than the
// bisection: from choice 0 in 5, 0, 1, 2, 3, 4, 0 it keeps 0 (value 5),
// where the bisection settles on 5 (value 4). Wherever the walk cannot vouch
// for its peak it hands the state back for the full search: a tie or a
// non-finite value met on the way, a bracket of fewer than four candidates,
// a start outside the affordable grid, or a walk longer than warmWalkLimit.
//
// The walk reads each candidate's expected continuation value from E, formed
// once a step for every (k', z) pair with expectation's arithmetic, so its
// values are bitwise the ones binary_max forms per candidate.
#include "choiceValue.cuh"
#include "deviceCode.h"
#include "deviceTraits.cuh"

namespace gpu {

// The most grid points a walk moves before the state is searched in full
// instead: a walk's step costs one evaluation, the bisection of a large
// bracket about 23.
inline constexpr int warmWalkLimit = 16;

// Neither an infinity nor a NaN.
VFI_DEVICE_FN bool finiteValue(double v) { return v - v == 0.0; }

// Whether a walk can take a state with resources w at all: its bracket
// 0 .. imax holds four candidates or more exactly when w affords K[3], and w
// is finite (a NaN fails the tests).
VFI_DEVICE_FN bool walkable(double w, int nk, const double* K) { return nk >= 4 && K[3] <= w && finiteValue(w); }

// What a walk keeps of its start from one step to the next, per state: the
// utilities u(w - K[m]) of the start's candidates below, at and above it,
// and the start they belong to (startUnknown before the first). A
// candidate's utility depends on the state and the candidate alone, and
// between two steps most states start where they started before, so their
// walks form only the expectations' part of the start's values anew.
inline constexpr int startUtilitiesPerState = 4;
inline constexpr double startUnknown = -1.0;

// The utilities of candidates lo, mid and hi of one state into kept[0..2].
// Where the backend takes values side by side the three go through the
// utility as one vector; element by element it is choiceValue's arithmetic.
template <class U, class Quad = ValueQuad>
VFI_DEVICE_FN void startUtilities(double w, int lo, int mid, int hi, const U& u, const double* K, double* kept)
{
    if constexpr (valuesSideBySide) {
        const Quad v = utilityOf(Quad{w, w, w, w} - Quad{K[lo], K[mid], K[hi], K[hi]}, u);
        kept[0] = v[0];
        kept[1] = v[1];
        kept[2] = v[2];
    } else {
        kept[0] = utilityOf(w - K[lo], u);
        kept[1] = utilityOf(w - K[mid], u);
        kept[2] = utilityOf(w - K[hi], u);
    }
}

// The values of candidates lo, mid and hi of one state, choiceValue's
// arithmetic: the utilities kept for the start (formed now where they are
// not yet kept for it), beta times the expectations in E fused in.
template <class U>
VFI_DEVICE_FN void startValues(double start, double w, int lo, int mid, int hi, int j, int nz, double beta, const U& u,
                               const double* K, const double* E, double* kept, double& vlo, double& vmid, double& vhi)
{
    if (kept[3] != start) {
        startUtilities(w, lo, mid, hi, u, K, kept);
        kept[3] = start;
    }
    vlo = fma(beta, E[lo * nz + j], kept[0]);
    vmid = fma(beta, E[mid * nz + j], kept[1]);
    vhi = fma(beta, E[hi * nz + j], kept[2]);
}

// Whether the strict peak is where the state starts, between two affordable
// neighbours, with the start's utilities kept for it: then warm_max writes
// the start's value and index and takes one step of no walk, and so does
// this, which forms nothing else; otherwise it writes nothing. w as warm_max
// takes it with wVetted. With no early return before its one test, a loop
// of it over many states runs their loads and sums side by side.
VFI_DEVICE_FN bool warmStays(double start, double w, int j, int nk, int nz, double beta, const double* K,
                             const double* E, const double* kept, double* vslot, double* gslot)
{
    const bool inGrid = start >= 0.0 && start <= nk - 1;
    const int g = inGrid ? static_cast<int>(start) : 1;
    if (!(inGrid & (g > 0) & (g + 1 < nk) & (kept[3] == start)))
        return false;
    if (!((K[g] <= w) & (K[g + 1] <= w)))
        return false;
    const double vbelow = fma(beta, E[(g - 1) * nz + j], kept[0]);
    const double vbest = fma(beta, E[g * nz + j], kept[1]);
    const double vabove = fma(beta, E[(g + 1) * nz + j], kept[2]);
    const bool peak = (vbest > vabove) & (vbest > vbelow);
    const bool finite = (vbest < INFINITY) & (vabove > -INFINITY) & (vbelow > -INFINITY);
    if (!(peak & finite))
        return false;
    *vslot = vbest;
    *gslot = static_cast<double>(g);
    return true;
}

// The walk for one state with resources w, from start (the state's element of
// G from the previous maximising step). Writes the chosen value to *vslot and
// the chosen index to *gslot and returns true; or writes nothing and returns
// false where the state needs the full search. E: the expected continuation
// values of the step (expectedValues), E[m * nz + j] for candidate m; kept:
// the state's startUtilitiesPerState doubles of start utilities. The upper
// end of the bracket is found only where the walk reaches it: a step up goes
// only to a grid point that w affords.
// wVetted: w is walkable's or NaN (stateResources), so that the walk need not
// test it again; a NaN w fails the walk's first test of K[g] <= w.
template <class U, bool wVetted = false>
VFI_DEVICE_FN bool warm_max(double start, double w, int j, int nk, int nz, double beta, const U& u, const double* K,
                            const double* E, double* kept, double* vslot, double* gslot)
{
    // A NaN start fails the test.
    if (!((wVetted || walkable(w, nk, K)) && start >= 0.0 && start <= nk - 1))
        return false;
    const int g = static_cast<int>(start);
    if (!(K[g] <= w))
        return false;
    auto value = [=](int m) VFI_DEVICE_LAMBDA { return choiceValue(w, K[m], E[m * nz + j], beta, u); };
    auto affordable = [=](int m) VFI_DEVICE_LAMBDA { return m < nk && K[m] <= w; };

    // The start and its two neighbours; a neighbour off the grid is the
    // start again, its value unused.
    const bool up = affordable(g + 1);
    double vbelow, vbest, vabove;
    startValues(start, w, g > 0 ? g - 1 : g, g, g + 1 < nk ? g + 1 : g, j, nz, beta, u, K, E, kept, vbelow, vbest,
                vabove);
    // Most states stay where they start, between two affordable neighbours:
    // what the tests below decide for a strict peak there, in one test, so
    // that the common case takes one branch. Where vbest is strictly above
    // both neighbours none of the three is a NaN, vbest is not -inf and
    // neither neighbour +inf: they are all finite when vbest is below +inf
    // and the neighbours above -inf.
    if (up && g > 0) {
        const bool peak = (vbest > vabove) & (vbest > vbelow);
        const bool finite = (vbest < INFINITY) & (vabove > -INFINITY) & (vbelow > -INFINITY);
        if (peak & finite) {
            *vslot = vbest;
            *gslot = static_cast<double>(g);
            return true;
        }
    }
    if (!finiteValue(vbest))
        return false;
    int best = g;
    // The direction of the walk: up where the next candidate is strictly
    // better, down where the one below is, none where g is a strict peak.
    int direction = 0;
    double vnext = 0.0;
    if (up) {
        if (!finiteValue(vabove))
            return false;
        if (vabove > vbest) {
            direction = 1;
            vnext = vabove;
        } else if (!(vbest > vabove)) {
            return false;  // a tie
        }
    }
    if (direction == 0 && g > 0) {
        if (!finiteValue(vbelow))
            return false;
        if (vbelow > vbest) {
            direction = -1;
            vnext = vbelow;
        } else if (!(vbest > vbelow)) {
            return false;
        }
    }
    for (int walked = 0; direction != 0; ++walked) {
        if (walked == warmWalkLimit)
            return false;
        best += direction;
        vbest = vnext;
        const int next = best + direction;
        if (next < 0 || !affordable(next))
            break;  // an end of the bracket
        vnext = value(next);
        if (!finiteValue(vnext))
            return false;
        if (!(vnext > vbest)) {
            if (!(vbest > vnext))
                return false;
            break;
        }
    }
    *vslot = vbest;
    *gslot = static_cast<double>(best);
    return true;
}

}  // namespace gpu
