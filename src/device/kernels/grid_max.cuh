#pragma once
// Device exhaustive search over the bracket 0 .. imax: the first candidate of
// the highest value wins.
#include "choiceValue.cuh"
#include "deviceCode.h"

namespace gpu {

template <class U>
VFI_DEVICE_FN void gridSearch(int imax, double w, int j, int nz, double beta, const U& u, const double* K,
                              const double* P, const double* V0, double* vslot, double* gslot)
{
    double vmax = choiceValue(w, K[0], expectation(0, j, nz, P, V0), beta, u);
    int icmax = 0;
    for (int ic = 1; ic <= imax; ++ic) {
        const double vc = choiceValue(w, K[ic], expectation(ic, j, nz, P, V0), beta, u);
        if (vc > vmax) {
            icmax = ic;
            vmax = vc;
        }
    }
    *vslot = vmax;
    *gslot = static_cast<double>(icmax);
}

VFI_DEVICE_FN void grid_max(int imax, double w, int j, int nz, double beta, double eta, const double* K,
                            const double* P, const double* V0, double* vslot, double* gslot)
{
    withUtility(eta,
                [&](const auto& u) VFI_DEVICE_LAMBDA { gridSearch(imax, w, j, nz, beta, u, K, P, V0, vslot, gslot); });
}

}  // namespace gpu
