#pragma once
// Device bisection over the bracket 0 .. imax for a single-peaked objective.
// Each loop step compares two neighbours and keeps both in the bracket, until
// three candidates are left; one more evaluation then decides.
#include "choiceValue.cuh"
#include "deviceCode.h"

namespace gpu {

VFI_DEVICE_FN void binary_max(int imax, double w, int j, int nz, double beta, double eta, const double* K,
                              const double* P, const double* V0, double* vslot, double* gslot)
{
    const int nc = imax + 1;
    auto value = [=](int m) VFI_DEVICE_LAMBDA { return choiceValue(w, K[m], expectation(m, j, nz, P, V0), beta, eta); };

    if (nc <= 2) {
        const double vlo = value(0);
        const double vhi = value(nc - 1);
        if (vhi > vlo) {
            *vslot = vhi;
            *gslot = static_cast<double>(nc - 1);
        } else {
            *vslot = vlo;
            *gslot = 0.0;
        }
        return;
    }
    if (nc == 3) {
        const double vlo = value(0);
        const double vhi = value(1);
        const double vtop = value(2);
        *vslot = vlo;
        *gslot = 0.0;
        if (vhi > *vslot) {
            *vslot = vhi;
            *gslot = 1.0;
        }
        if (vtop > *vslot) {
            *vslot = vtop;
            *gslot = 2.0;
        }
        return;
    }

    int ilo = 0;
    int ihi = nc - 1;
    double vlo = 0.0;
    double vhi = 0.0;
    while (ihi - ilo > 2) {
        const int imid = (ilo + ihi) / 2;
        const int imid1 = imid + 1;
        // Both expectations in one pass over next period's productivity: about
        // 6% fewer instructions in a solve than two calls of expectation.
        double Elo = 0.0;
        double Ehi = 0.0;
        for (int c = 0; c < nz; ++c) {
            Elo = fma(V0[imid * nz + c], P[j * nz + c], Elo);
            Ehi = fma(V0[imid1 * nz + c], P[j * nz + c], Ehi);
        }
        vlo = choiceValue(w, K[imid], Elo, beta, eta);
        vhi = choiceValue(w, K[imid1], Ehi, beta, eta);
        if (vhi > vlo)
            ilo = imid;
        else
            ihi = imid1;
    }
    // Three candidates ilo .. ilo+2 remain, and the last pair compared is
    // (ilo, ilo+1) if ilo moved up, (ilo+1, ilo+2) if ihi moved down.
    int best;
    double vbest;
    if (vhi > vlo) {
        vlo = value(ihi);
        if (vhi > vlo) {
            best = ilo + 1;
            vbest = vhi;
        } else {
            best = ihi;
            vbest = vlo;
        }
    } else {
        vhi = value(ilo);
        if (vhi > vlo) {
            best = ilo;
            vbest = vhi;
        } else {
            best = ilo + 1;
            vbest = vlo;
        }
    }
    *vslot = vbest;
    *gslot = static_cast<double>(best);
}

}  // namespace gpu

namespace gpu {

// The bisection of binary_max for a group of lanes in lock-step, each lane
// one state whose bracket 0 .. imax holds at least four candidates. A lane
// whose bracket is down to three candidates takes no further step while the
// others go on, so every lane makes exactly the probes, comparisons and
// final choice of binary_max. Lanes off in `bisect` run along on the bracket
// 0 .. 0 and their results mean nothing.
template <class Value, class Index, class Mask>
VFI_DEVICE_FN void binary_max_lanes(Mask bisect, Index imax, Value w, Index j, int nz, double beta, double eta,
                                    const double* K, const double* P, const double* V0, Value& vbest, Index& best)
{
    Index ilo{};
    Index ihi = select(bisect, imax, Index{});
    Value vlo{};
    Value vhi{};
    Mask active = ihi - ilo > 2;  // lanes that do not bisect: 0 .. 0, never active
    while (anyLane(active)) {
        const Index imid = (ilo + ihi) / 2;
        // imid + 1, kept inside the bracket 0 .. 0 of the lanes that do not bisect.
        const Index imid1 = select(imid + 1 < ihi, imid + 1, ihi);
        Value Elo{};
        Value Ehi{};
        for (int c = 0; c < nz; ++c) {
            const Value p = gatherLanes(P, j * nz + c);
            Elo = laneFma(gatherLanes(V0, imid * nz + c), p, Elo);
            Ehi = laneFma(gatherLanes(V0, imid1 * nz + c), p, Ehi);
        }
        const Value lo = choiceValue(w, gatherLanes(K, imid), Elo, beta, eta);
        const Value hi = choiceValue(w, gatherLanes(K, imid1), Ehi, beta, eta);
        const Mask up = hi > lo;
        vlo = select(active, lo, vlo);
        vhi = select(active, hi, vhi);
        ilo = select(active && up, imid, ilo);
        ihi = select(active && !up, imid1, ihi);
        active = ihi - ilo > 2;
    }
    // The final choice among ilo .. ilo+2: the candidate not yet valued is
    // ihi if ilo moved up last, else ilo.
    const Mask up = vhi > vlo;
    const Index m = select(up, ihi, ilo);
    const Value v = choiceValue(w, gatherLanes(K, m), expectation(m, j, nz, P, V0), beta, eta);
    // The new upper candidate wins unless the middle one is strictly better;
    // the new lower one wins only if strictly better than the middle one.
    const Mask middle = select(up, vhi > v, !(v > vlo));
    best = select(middle, ilo + 1, m);
    vbest = select(middle, select(up, vhi, vlo), v);
}

}  // namespace gpu
