#pragma once
// Rouwenhorst discretisation of log productivity on the device: one block of
// nz threads, thread i owning Z[i] and row i of each stage's matrix. Stage n
// builds the n-state matrix from the (n - 1)-state one (rouwenhorst.cpp
// describes the recursion); row i reads rows i - 1 and i of the stage before,
// so the stages alternate between P and the scratch W (nz*nz, stride nz) with
// a barrier between them, and the last writes P. P's entries are rounded as
// the host's are, operation by operation, without fusing.
#include "deviceCode.h"

namespace gpu {

VFI_KERNEL void rouwenhorst(int nz, double mu, double sigma, double rho, double* Z, double* P, double* W)
{
    const int i = blockIdx.x * blockDim.x + threadIdx.x;

    // From the parameters only: on the device layer it is recomputed per segment.
    const double m = mu / (1.0 - rho);
    const double sd = sigma / sqrt(1.0 - rho * rho);
    const double d = sd * sqrt(static_cast<double>(nz - 1));
    const double lo = m - d;
    const double hi = m + d;
    const double step = (hi - lo) / static_cast<double>(nz - 1);
    const double p = (1.0 + rho) * 0.5;
    const double q = p;
    double* const first = (nz - 1) % 2 == 0 ? P : W;  // holds the one-state chain

    if (inSegment(0)) {
        Z[i] = exp(static_cast<double>(i) * step + lo);
        if (i == 0)
            first[0] = 1.0;
    }

    for (int n = 2; n <= nz; ++n) {
        barrier();  // stage n reads rows that other threads wrote in stage n - 1
        if (inSegment(n - 1) && i < n) {
            const double* from = (nz - n + 1) % 2 == 0 ? P : W;
            double* to = from == P ? W : P;
            const bool upperRow = i<n - 1, lowerRow = i> 0;
            for (int j = 0; j < n; ++j) {
                const bool left = j<n - 1, right = j> 0;
                const double a = upperRow && left ? from[i * nz + j] : 0.0;
                const double b = upperRow && right ? from[i * nz + j - 1] : 0.0;
                const double c = lowerRow && left ? from[(i - 1) * nz + j] : 0.0;
                const double e = lowerRow && right ? from[(i - 1) * nz + j - 1] : 0.0;
                const double upper = p * a + (1.0 - p) * b;
                const double lower = (1.0 - q) * c + q * e;
                const double sum = upper + lower;
                to[i * nz + j] = lowerRow && upperRow ? sum * 0.5 : sum;
            }
        }
    }
}

}  // namespace gpu
