#pragma once
// The Bellman step kernel of the warm device search: a maximising step by
// bisection that follows a maximising step. Each state walks from the choice
// that step left in G (warm_max); a state the walk hands back takes the step
// of vfStep, with the full search. G is read and written by the state's own
// thread only, so no thread depends on another's result.
#include "vfStep.cuh"
#include "warm_search.cuh"

namespace gpu {

VFI_KERNEL void vfStepWarm(int nk, int nz, double eta, double beta, double alpha, double delta, const double* K,
                           const double* Z, const double* P, const double* V0, double* V, double* G)
{
    const int lanes = takeThreads(laneWidth);
    const Utility u = utility(eta);
    for (int l = 0; l < lanes; ++l) {
        const Dim3 t = threadOfLane(l);
        const int i = capitalIndex(t);
        const int j = productivityIndex(t);
        const int s = i * nz + j;
        const double w = resources(K[i], Z[j], alpha, delta);
        if (!warm_max(G[s], w, j, nk, nz, beta, u, K, P, V0, V + s, G + s))
            vfStepState(i, j, nk, nz, eta, beta, alpha, delta, 'b', false, K, Z, P, V0, V, G);
    }
}

}  // namespace gpu
