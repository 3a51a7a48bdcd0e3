#pragma once
// Tauchen discretisation of log productivity on the device: one block of nz
// threads, thread i owning Z[i] and row i of P. The threads exchange the
// levels Z through device memory across one barrier.
#include "deviceCode.h"
#include "ncdf.cuh"

namespace gpu {

VFI_KERNEL void ar1(int nz, double lambda, double mu, double sigma, double rho, double* Z, double* P)
{
    const int i = blockIdx.x * blockDim.x + threadIdx.x;

    // Grid of log productivity, computed by every thread for itself and from
    // the parameters only (on the device layer it is recomputed per segment).
    const double rho2 = rho * rho;
    const double s = sqrt(1.0 - rho2);
    const double m = mu * (1.0 / (1.0 - rho));
    const double sd = sigma / s;
    const double lo = fma(-lambda, sd, m);
    const double hi = fma(lambda, sd, m);
    const double step = (hi - lo) / static_cast<double>(nz - 1);

    if (inSegment(0))
        Z[i] = exp(fma(static_cast<double>(i), step, lo));

    barrier();  // the middle columns read the levels other threads wrote

    if (inSegment(1)) {
        const double Li = log(Z[i]);
        const double h = (step * 0.5) / sigma;
        double* row = P + i * nz;
        // Column 0: the lower tail up to the first cell boundary, lo + step/2.
        const double c = ncdf(h + fma(-rho, Li, lo - mu) / sigma);
        row[0] = c;
        row[nz - 1] = 1.0 - c;
        // Middle columns: cells one step wide around the grid points; the last
        // column keeps what the row leaves over.
        for (int j = 1; j <= nz - 2; ++j) {
            const double y = fma(-rho, Li, log(Z[j]) - mu) / sigma;
            row[j] = ncdf(h + y) - ncdf(y - h);
            row[nz - 1] = row[nz - 1] - row[j];
        }
    }
}

}  // namespace gpu
