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
#include "choiceValue.cuh"
#include "deviceCode.h"

namespace gpu {

// The most grid points a walk moves before the state is searched in full
// instead: a walk's step costs one evaluation, the bisection of a large
// bracket about 23.
inline constexpr int warmWalkLimit = 16;

// Neither an infinity nor a NaN.
VFI_DEVICE_FN bool finiteValue(double v) { return v - v == 0.0; }

// The walk for one state with resources w, from start (the state's element of
// G from the previous maximising step). Writes the chosen value to *vslot and
// the chosen index to *gslot and returns true; or writes nothing and returns
// false where the state needs the full search. The upper end of the bracket
// is found only where the walk reaches it: a step up goes only to a grid
// point that w affords.
template <class U>
VFI_DEVICE_FN bool warm_max(double start, double w, int j, int nk, int nz, double beta, const U& u, const double* K,
                            const double* P, const double* V0, double* vslot, double* gslot)
{
    // The bracket 0 .. imax holds four candidates or more exactly when w
    // affords K[3]; a NaN w or start fails the tests.
    if (!(nk >= 4 && K[3] <= w && finiteValue(w) && start >= 0.0 && start <= nk - 1))
        return false;
    const int g = static_cast<int>(start);
    if (!(K[g] <= w))
        return false;
    auto value = [=](int m) VFI_DEVICE_LAMBDA { return choiceValue(w, K[m], expectation(m, j, nz, P, V0), beta, u); };
    auto affordable = [=](int m) VFI_DEVICE_LAMBDA { return m < nk && K[m] <= w; };

    int best = g;
    double vbest = value(g);
    if (!finiteValue(vbest))
        return false;
    // The direction of the walk: up where the next candidate is strictly
    // better, down where the one below is, none where g is a strict peak.
    int direction = 0;
    double vnext = 0.0;
    if (affordable(g + 1)) {
        vnext = value(g + 1);
        if (!finiteValue(vnext))
            return false;
        if (vnext > vbest)
            direction = 1;
        else if (!(vbest > vnext))
            return false;  // a tie
    }
    if (direction == 0 && g > 0) {
        vnext = value(g - 1);
        if (!finiteValue(vnext))
            return false;
        if (vnext > vbest)
            direction = -1;
        else if (!(vbest > vnext))
            return false;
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
