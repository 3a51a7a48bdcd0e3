#pragma once
// Bellman step on the device: one thread per state, no communication between
// threads. A maximising step searches the whole affordable bracket 0 .. imax
// (no lower bound from a neighbour's choice); an evaluation step re-values
// the choice held in G and leaves G alone.
#include "binary_max.cuh"
#include "binary_val.cuh"
#include "choiceValue.cuh"
#include "deviceCode.h"
#include "grid_max.cuh"
#include "stateIndex.cuh"

namespace gpu {

VFI_KERNEL void vfStep(int nk, int nz, double eta, double beta, double alpha, double delta, char maxtype,
                       bool howard, const double* K, const double* Z, const double* P, const double* V0,
                       double* V, double* G)
{
    const int i = capitalIndex();
    const int j = productivityIndex();
    const int s = i * nz + j;

    // Resources: output rounded, undepreciated capital fused into the sum.
    const double output = Z[j] * pow(K[i], alpha);
    const double w = fma(K[i], 1.0 - delta, output);

    if (howard) {
        const int g = static_cast<int>(G[s]);
        if (K[g] > w) {  // only after an empty bracket: the held choice is not affordable
            V[s] = -INFINITY;
            return;
        }
        V[s] = choiceValue(w, K[g], expectation(g, j, nz, P, V0), beta, eta);
        return;
    }

    // The largest capital index whose grid value does not exceed w.
    int imax = binary_val(w, nk, K);
    if (K[imax] > w)
        imax = imax - 1;

    if (maxtype != 'g' && maxtype != 'b')
        return;  // no maximiser chosen: the state keeps what it held
    if (imax < 0) {
        // Not even K[0] is affordable: no choice has a value. Mark the state
        // with -infinity and choice 0, as the host step does, rather than let
        // a maximiser read below the grid; the change of the value function
        // is then not finite.
        V[s] = -INFINITY;
        G[s] = 0.0;
        return;
    }
    if (maxtype == 'g')
        grid_max(imax, w, j, nz, beta, eta, K, P, V0, V + s, G + s);
    else
        binary_max(imax, w, j, nz, beta, eta, K, P, V0, V + s, G + s);
}

}  // namespace gpu
