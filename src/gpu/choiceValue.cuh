#pragma once
// Value of choosing capital index m at productivity index j, for the device
// maximisers: utility of the consumption left plus the discounted expected
// continuation value, with the expectation recomputed, never stored.
#include "deviceCode.h"

namespace gpu {

// Expected continuation value: fused multiply-adds from 0 in the order of
// next period's productivity index.
VFI_DEVICE_FN double expectation(int m, int j, int nz, const double* P, const double* V0)
{
    double E = 0.0;
    for (int c = 0; c < nz; ++c)
        E = fma(V0[m * nz + c], P[j * nz + c], E);
    return E;
}

// beta*E is fused into the sum with the utility.
VFI_DEVICE_FN double choiceValue(double w, double k, double E, double beta, double eta)
{
    return fma(beta, E, divideBy(pow(w - k, 1.0 - eta), 1.0 - eta));
}

}  // namespace gpu
