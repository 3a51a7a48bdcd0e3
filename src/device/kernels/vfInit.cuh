#pragma once
// Initial value function on the device: one thread per state, each the
// utility of steady-state consumption at its productivity level.
#include "choiceValue.cuh"
#include "deviceCode.h"
#include "divideBy.cuh"
#include "kGrid.cuh"
#include "stateIndex.cuh"

namespace gpu {

VFI_KERNEL void vfInit(int nz, double eta, double beta, double alpha, double delta, const double* Z, double* V)
{
    const int i = capitalIndex();
    const int j = productivityIndex();
    const double z = Z[j];
    const double k = steadyCapital(z, beta, alpha, delta);
    // Output less replacement investment; only the output product is fused.
    const double c = fma(z, pow(k, alpha), -(k * delta));
    V[i * nz + j] = isLogUtility(eta) ? log(c) : divideBy(pow(c, 1.0 - eta), 1.0 - eta);
}

}  // namespace gpu
