#pragma once
// The Bellman step kernel of the warm device search: a maximising step by
// bisection that follows a maximising step. Each state walks from the choice
// that step left in G (warm_max); a state the walk hands back takes the step
// of vfStep, with the full search. G is read and written by the state's own
// thread only, so no thread depends on another's result.
#include "vfStep.cuh"
#include "warm_search.cuh"

namespace gpu {

// The states of a lane group, each by its walk or, handed back, by vfStep's step.
template <class U>
VFI_DEVICE_FN void warmLanes(int lanes, const LaneIndex& i, const LaneIndex& j, const LaneDouble& w, const U& u, int nk,
                             int nz, double eta, double beta, double alpha, double delta, const double* K,
                             const double* Z, const double* P, const double* V0, double* V, double* G)
{
    for (int l = 0; l < lanes; ++l) {
        const int si = static_cast<int>(laneOf(i, l));
        const int sj = static_cast<int>(laneOf(j, l));
        const int s = si * nz + sj;
        if (!warm_max(G[s], laneOf(w, l), sj, nk, nz, beta, u, K, P, V0, V + s, G + s))
            vfStepState(si, sj, nk, nz, eta, beta, alpha, delta, 'b', false, K, Z, P, V0, V, G);
    }
}

// Each call takes the states of up to laneWidth threads of its block as
// lanes (on a GPU: its own thread's state); their resources are formed
// together, then each lane walks.
VFI_KERNEL void vfStepWarm(int nk, int nz, double eta, double beta, double alpha, double delta, const double* K,
                           const double* Z, const double* P, const double* V0, double* V, double* G)
{
    const int lanes = takeThreads(laneWidth);
    // Lanes past the end of the block repeat the first lane's state and write nothing.
    LaneIndex i{};
    LaneIndex j{};
    for (int l = 0; l < laneWidth; ++l) {
        const Dim3 t = threadOfLane(l < lanes ? l : 0);
        setLane(i, l, capitalIndex(t));
        setLane(j, l, productivityIndex(t));
    }
    const LaneDouble w = resources(gatherLanes(K, i), gatherLanes(Z, j), alpha, delta);
    const Utility u = utility(eta);
#if !defined(VFI_CUDA)
    if (isReciprocal(u)) {
        warmLanes(lanes, i, j, w, ReciprocalUtility{u.divisor.reciprocal}, nk, nz, eta, beta, alpha, delta, K, Z, P, V0,
                  V, G);
        return;
    }
#endif
    warmLanes(lanes, i, j, w, u, nk, nz, eta, beta, alpha, delta, K, Z, P, V0, V, G);
}

}  // namespace gpu
