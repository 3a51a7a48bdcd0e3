#pragma once
// Device bisection for a group of lanes (lanes.cuh): binary_max's steps for
// laneWidth states at once, and the form of it each utility is compiled for.
#include <type_traits>

#include "choiceValue.cuh"
#include "deviceCode.h"
#include "deviceTraits.cuh"

namespace gpu {

// The bisection of binary_max for a group of lanes, each lane one state
// whose bracket 0 .. imax holds at least four candidates. The lanes take
// their bisection steps in turn, `together` lanes at a time, one step each
// per round, until every bracket is down to three candidates: the rounds
// hand the core several independent chains at once, and each step keeps
// its side by selection, so that nothing waits on a comparison's branch.
// Lanes stepped together share one vector of values through the utility; a
// lane whose bracket is done is valued along and left as it is. Every lane
// makes exactly the probes, comparisons and final choice of binary_max.
// Lanes off in `bisect` take no step and their results mean nothing.
//
// fixedNz: the number of productivity states if known where this is
// compiled, else 0. u: the utility, a Utility or a form of it for one eta.
template <int fixedNz, int together, class Value, class Index, class Mask, class U>
VFI_DEVICE_FN void bisectLanes(Mask bisect, Index imax, Value w, Index j, int nzGiven, double beta, const U& u,
                               const double* K, const double* P, const double* V0, Value& vbest, Index& best)
{
    static_assert(laneWidth % together == 0, "lanes step together in whole groups");
    const int nz = fixedNz > 0 ? fixedNz : nzGiven;
    Index ilo{};
    Index ihi = select(bisect, imax, Index{});
    Value vlo{};
    Value vhi{};
    const Index rowStart = j * nz;  // of the lane's row of P
    for (bool stepped = true; stepped;) {
        stepped = false;
        for (int l = 0; l < laneWidth; l += together) {
            int lo[together], hi[together], imid[together];
            bool steps[together];
            bool anySteps = false;
            for (int g = 0; g < together; ++g) {
                lo[g] = laneOf(ilo, l + g);
                hi[g] = laneOf(ihi, l + g);
                steps[g] = hi[g] - lo[g] > 2;
                anySteps = anySteps || steps[g];
                imid[g] = (lo[g] + hi[g]) >> 1;  // the ends are never negative
            }
            if (!anySteps)
                continue;
            stepped = true;
            double ws[together], Elo[together], Ehi[together];
            for (int g = 0; g < together; ++g) {
                const double* const row = P + laneOf(rowStart, l + g);
                const double* const rowLo = V0 + imid[g] * nz;
                const double* const rowHi = rowLo + nz;  // imid + 1's
                ws[g] = laneOf(w, l + g);
                Elo[g] = 0.0;
                Ehi[g] = 0.0;
                VFI_UNROLL(4)
                for (int c = 0; c < nz; ++c) {
                    Elo[g] = fma(rowLo[c], row[c], Elo[g]);
                    Ehi[g] = fma(rowHi[c], row[c], Ehi[g]);
                }
            }
            double valueLo[together], valueHi[together];
            neighbourValues(ws, imid, Elo, Ehi, beta, u, K, valueLo, valueHi);
            for (int g = 0; g < together; ++g) {
                if (!steps[g])
                    continue;
                setLane(vlo, l + g, valueLo[g]);
                setLane(vhi, l + g, valueHi[g]);
                setLane(ilo, l + g, chooseAbove(valueHi[g], valueLo[g], imid[g], lo[g]));
                setLane(ihi, l + g, chooseAbove(valueHi[g], valueLo[g], hi[g], imid[g] + 1));
            }
        }
    }
    // The final choice among ilo .. ilo+2: the candidate not yet valued is
    // ihi if ilo moved up last, else ilo.
    const Mask up = vhi > vlo;
    const Index m = select(up, ihi, ilo);
    const Value v = choiceValue(w, gatherLanes(K, m), expectation(m, j, nz, P, V0), beta, u);
    // The new upper candidate wins unless the middle one is strictly better;
    // the new lower one wins only if strictly better than the middle one.
    const Mask middle = select(up, vhi > v, !(v > vlo));
    best = select(middle, ilo + 1, m);
    vbest = select(middle, select(up, vhi, vlo), v);
}

// Up to this many productivity states the bisection is compiled for the
// number itself, so that each expectation's loop unrolls completely; more
// states take the loop as it stands.
inline constexpr int unrolledProductivityStates = 8;

template <int together, int fixedNz = unrolledProductivityStates, class Value, class Index, class Mask, class U>
VFI_DEVICE_FN void bisectLanesFor(Mask bisect, Index imax, Value w, Index j, int nz, double beta, const U& u,
                                  const double* K, const double* P, const double* V0, Value& vbest, Index& best)
{
    if constexpr (fixedNz == 0)
        bisectLanes<0, together>(bisect, imax, w, j, nz, beta, u, K, P, V0, vbest, best);
    else if (nz == fixedNz)
        bisectLanes<fixedNz, together>(bisect, imax, w, j, nz, beta, u, K, P, V0, vbest, best);
    else
        bisectLanesFor<together, fixedNz - 1>(bisect, imax, w, j, nz, beta, u, K, P, V0, vbest, best);
}

// Lanes stepped together where the utility takes the general pow (or log):
// on the device layer one vector pow of two lanes' four values costs less
// than two pows of two. A division of four is no cheaper per value than one
// of two, so the reciprocal utility steps its lanes one at a time.
inline constexpr int lanesSteppedTogetherByPow = laneWidth >= 2 ? 2 : 1;

// Log utility (eta exactly 1) has a bisection of its own, and so, where the
// backend specialises it, has eta = 2, whose steps skip pow's tests of the
// exponent and the divisor's.
template <class Value, class Index, class Mask>
VFI_DEVICE_FN void binary_max_lanes(Mask bisect, Index imax, Value w, Index j, int nz, double beta, double eta,
                                    const double* K, const double* P, const double* V0, Value& vbest, Index& best)
{
    withSpecialisedUtility(eta, [&](const auto& u) VFI_DEVICE_LAMBDA {
        constexpr bool reciprocal = std::is_same_v<std::decay_t<decltype(u)>, ReciprocalUtility>;
        bisectLanesFor<reciprocal ? 1 : lanesSteppedTogetherByPow>(bisect, imax, w, j, nz, beta, u, K, P, V0, vbest,
                                                                   best);
    });
}

}  // namespace gpu
