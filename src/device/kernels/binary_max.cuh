#pragma once
// Device bisection over the bracket 0 .. imax for a single-peaked objective,
// one state on its own. Each loop step compares two neighbours and keeps
// both in the bracket, until three candidates are left; one more evaluation
// then decides.
#include "choiceValue.cuh"
#include "deviceCode.h"

namespace gpu {

// binary_max's bisection of a bracket of nc >= 4 candidates. No solve runs
// it: vfStep bisects such brackets by lanes (binary_max_lanes.cuh) and calls
// binary_max for smaller ones only. The lane and warm-search tests hold the
// device's other searches to it.
template <class U>
VFI_DEVICE_FN void scalarBisection(int nc, double w, int j, int nz, double beta, const U& u, const double* K,
                                   const double* P, const double* V0, double* vslot, double* gslot)
{
    auto value = [=](int m) VFI_DEVICE_LAMBDA { return choiceValue(w, K[m], expectation(m, j, nz, P, V0), beta, u); };

    int ilo = 0;
    int ihi = nc - 1;
    double vlo = 0.0;
    double vhi = 0.0;
    while (ihi - ilo > 2) {
        const int imid = (ilo + ihi) / 2;
        const int imid1 = imid + 1;
        // Both expectations in one pass over next period's productivity.
        double Elo = 0.0;
        double Ehi = 0.0;
        for (int c = 0; c < nz; ++c) {
            Elo = fma(V0[imid * nz + c], P[j * nz + c], Elo);
            Ehi = fma(V0[imid1 * nz + c], P[j * nz + c], Ehi);
        }
        neighbourValues(w, imid, Elo, Ehi, beta, u, K, vlo, vhi);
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

template <class U>
VFI_DEVICE_FN void binarySearch(int imax, double w, int j, int nz, double beta, const U& u, const double* K,
                                const double* P, const double* V0, double* vslot, double* gslot)
{
    const int nc = imax + 1;
    auto value = [=](int m) VFI_DEVICE_LAMBDA { return choiceValue(w, K[m], expectation(m, j, nz, P, V0), beta, u); };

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

    scalarBisection(nc, w, j, nz, beta, u, K, P, V0, vslot, gslot);
}

VFI_DEVICE_FN void binary_max(int imax, double w, int j, int nz, double beta, double eta, const double* K,
                              const double* P, const double* V0, double* vslot, double* gslot)
{
    withUtility(
        eta, [&](const auto& u) VFI_DEVICE_LAMBDA { binarySearch(imax, w, j, nz, beta, u, K, P, V0, vslot, gslot); });
}

}  // namespace gpu
