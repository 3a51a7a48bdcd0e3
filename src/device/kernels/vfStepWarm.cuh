#pragma once
// The kernels of the warm device search. vfStepWarm is a maximising step by
// bisection that follows a maximising step: each state walks from the choice
// that step left in G (warm_max); a state the walk hands back takes the step
// of vfStep, with the full search. G is read and written by the state's own
// thread only, so no thread depends on another's result. A state's resources
// depend on the state alone: stateResources forms them once per solve, into
// W, where every warm step reads them (their pow was about as much work as a
// state's walk).
#include "deviceCode.h"
#include "deviceTraits.cuh"
#include "stateIndex.cuh"
#include "stepState.cuh"
#include "warmSearch.cuh"

namespace gpu {

// Every state's resources w, as vfStep forms them, one thread per state.
VFI_KERNEL void stateResources(int nz, double alpha, double delta, const double* K, const double* Z, double* W)
{
    const int i = capitalIndex();
    const int j = productivityIndex();
    W[i * nz + j] = resources(K[i], Z[j], alpha, delta);
}

// Each call takes the states of up to laneWidth threads of its block (on a
// GPU: its own thread's state), each by its walk or, handed back, by
// vfStep's step. W: the states' resources from stateResources.
template <class U>
VFI_DEVICE_FN void warmStates(int lanes, const U& u, int nk, int nz, double eta, double beta, double alpha,
                              double delta, const double* K, const double* Z, const double* P, const double* V0,
                              double* V, double* G, const double* W)
{
    for (int l = 0; l < lanes; ++l) {
        const Dim3 t = threadOfLane(l);
        const int i = capitalIndex(t);
        const int j = productivityIndex(t);
        const int s = i * nz + j;
        if (!warm_max(G[s], W[s], j, nk, nz, beta, u, K, P, V0, V + s, G + s))
            vfStepState(i, j, nk, nz, eta, beta, alpha, delta, 'b', false, K, Z, P, V0, V, G);
    }
}

VFI_KERNEL void vfStepWarm(int nk, int nz, double eta, double beta, double alpha, double delta, const double* K,
                           const double* Z, const double* P, const double* V0, double* V, double* G, const double* W)
{
    const int lanes = takeThreads(laneWidth);
    if (isLogUtility(eta)) {
        warmStates(lanes, LogUtility{}, nk, nz, eta, beta, alpha, delta, K, Z, P, V0, V, G, W);
        return;
    }
    const Utility u = utility(eta);
    if constexpr (specialisesReciprocalUtility) {
        if (isReciprocal(u)) {
            warmStates(lanes, ReciprocalUtility{u.divisor.reciprocal}, nk, nz, eta, beta, alpha, delta, K, Z, P, V0, V,
                       G, W);
            return;
        }
    }
    warmStates(lanes, u, nk, nz, eta, beta, alpha, delta, K, Z, P, V0, V, G, W);
}

}  // namespace gpu
