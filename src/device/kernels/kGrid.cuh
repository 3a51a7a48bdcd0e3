#pragma once
// Capital grid on the device: one thread per grid point. The range and every
// point are fused multiply-adds.
#include "deviceCode.h"
#include "stateIndex.cuh"

namespace gpu {

// Steady-state capital for productivity z: ((1/beta - 1 + delta)/(alpha z))^(1/(alpha - 1)).
VFI_DEVICE_FN double steadyCapital(double z, double beta, double alpha, double delta)
{
    const double r = delta + (1.0 / beta - 1.0);
    const double e = 1.0 / (alpha - 1.0);
    return pow(r * (1.0 / (z * alpha)), e);
}

VFI_KERNEL void kGrid(int nk, int nz, double beta, double alpha, double delta, const double* Z, double* K)
{
    const int i = capitalIndex();
    const double kLow = steadyCapital(Z[0], beta, alpha, delta);
    const double kHigh = steadyCapital(Z[nz - 1], beta, alpha, delta);
    const double a = kLow * 0.95;
    const double d = fma(1.05, kHigh, -a);
    const double h = d / static_cast<double>(nk - 1);
    K[i] = fma(static_cast<double>(i), h, a);
}

}  // namespace gpu
