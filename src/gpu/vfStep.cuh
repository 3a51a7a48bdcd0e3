#pragma once
// Bellman step on the device: one thread per state, no communication between
// threads. A maximising step searches the whole affordable bracket 0 .. imax
// (no lower bound from a neighbour's choice); an evaluation step re-values
// the choice held in G and leaves G alone.
#include "binary_max.cuh"
#include "binary_max_lanes.cuh"
#include "binary_val.cuh"
#include "choiceValue.cuh"
#include "deviceCode.h"
#include "grid_max.cuh"
#include "lanes.cuh"
#include "stateIndex.cuh"

namespace gpu {

// From binary_val's index, the largest capital index whose grid value does
// not exceed w (one state or a group of lanes).
template <class Value, class Index>
VFI_DEVICE_FN Index lastAffordable(Index upper, Value w, const double* K)
{
    return select(gatherLanes(K, upper) > w, upper - 1, upper);
}

VFI_DEVICE_FN int affordableEnd(double w, int nk, const double* K)
{
    return lastAffordable(binary_val(w, nk, K), w, K);
}

// Resources: output rounded, undepreciated capital fused into the sum.
template <class Value>
VFI_DEVICE_FN Value resources(Value k, Value z, double alpha, double delta)
{
    const Value output = z * lanePow(k, alpha);
    return laneFma(k, 1.0 - delta, output);
}

// The step for the state (i, j), on its own.
VFI_DEVICE_FN void vfStepState(int i, int j, int nk, int nz, double eta, double beta, double alpha, double delta,
                               char maxtype, bool evaluatePolicy, const double* K, const double* Z, const double* P,
                               const double* V0, double* V, double* G)
{
    const int s = i * nz + j;
    const double w = resources(K[i], Z[j], alpha, delta);

    if (evaluatePolicy) {
        const int g = static_cast<int>(G[s]);
        if (K[g] > w) {  // only after an empty bracket: the held choice is not affordable
            V[s] = -INFINITY;
            return;
        }
        V[s] = choiceValue(w, K[g], expectation(g, j, nz, P, V0), beta, utility(eta));
        return;
    }

    const int imax = affordableEnd(w, nk, K);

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

// The step for the threads of the running block, the block firstBlock +
// blockIdx.x of the whole step's grid.
// Each call takes the states of up to laneWidth threads of its block as
// lanes (on a GPU: its own thread's state). Maximising steps by bisection
// bracket and bisect the lanes together; every other step, and the rare lane
// whose bracket holds fewer than four candidates, runs state by state.
VFI_DEVICE_FN void vfStepOfBlock(unsigned firstBlock, int nk, int nz, double eta, double beta, double alpha,
                                 double delta, char maxtype, bool howard, const double* K, const double* Z,
                                 const double* P, const double* V0, double* V, double* G)
{
    const int lanes = takeThreads(laneWidth);
    if (howard || maxtype != 'b') {
        for (int l = 0; l < lanes; ++l) {
            const Dim3 t = threadOfLane(l);
            vfStepState(capitalIndex(t, firstBlock), productivityIndex(t), nk, nz, eta, beta, alpha, delta, maxtype,
                        howard, K, Z, P, V0, V, G);
        }
        return;
    }

    // Lanes past the end of the block repeat the first lane's state and write nothing.
    LaneIndex i{};
    LaneIndex j{};
    LaneIndex lane{};
    for (int l = 0; l < laneWidth; ++l) {
        const Dim3 t = threadOfLane(l < lanes ? l : 0);
        setLane(i, l, capitalIndex(t, firstBlock));
        setLane(j, l, productivityIndex(t));
        setLane(lane, l, l);
    }
    const LaneDouble w = resources(gatherLanes(K, i), gatherLanes(Z, j), alpha, delta);
    const LaneIndex imax = lastAffordable(binary_val_lanes(w, nk, K), w, K);

    const LaneMask bisect = lane < lanes && imax >= 3;
    LaneDouble vbest{};
    LaneIndex best{};
    binary_max_lanes(bisect, imax, w, j, nz, beta, eta, K, P, V0, vbest, best);
    const LaneDouble choice = toDoubleLanes(best);

    for (int l = 0; l < lanes; ++l) {
        const int si = static_cast<int>(laneOf(i, l));
        const int sj = static_cast<int>(laneOf(j, l));
        if (laneOf(bisect, l)) {
            V[si * nz + sj] = laneOf(vbest, l);
            G[si * nz + sj] = laneOf(choice, l);
        } else {
            vfStepState(si, sj, nk, nz, eta, beta, alpha, delta, maxtype, howard, K, Z, P, V0, V, G);
        }
    }
}

// One Bellman step of every state.
VFI_KERNEL void vfStep(int nk, int nz, double eta, double beta, double alpha, double delta, char maxtype, bool howard,
                       const double* K, const double* Z, const double* P, const double* V0, double* V, double* G)
{
    vfStepOfBlock(0, nk, nz, eta, beta, alpha, delta, maxtype, howard, K, Z, P, V0, V, G);
}

}  // namespace gpu
