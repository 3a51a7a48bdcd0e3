#pragma once
// The Bellman step of the threads of one block: the body of vfStep and of
// vfStepBlocks (VFI_SHARED_DEVICE_FN; on the device layer compiled in
// stepOfBlockUnit.cpp alone).
#include "binary_max_lanes.cuh"
#include "binary_val.cuh"
#include "deviceCode.h"
#include "deviceTraits.cuh"
#include "stateIndex.cuh"
#include "stepState.cuh"

namespace gpu {

// The step for the threads of the running block, the block firstBlock +
// blockIdx.x of the whole step's grid.
// Each call takes the states of up to laneWidth threads of its block as
// lanes (on a GPU: its own thread's state). Maximising steps by bisection
// bracket and bisect the lanes together; every other step, and the rare lane
// whose bracket holds fewer than four candidates, runs state by state.
VFI_SHARED_DEVICE_FN void vfStepOfBlock(unsigned firstBlock, int nk, int nz, double eta, double beta, double alpha,
                                        double delta, char maxtype, bool evaluatePolicy, const double* K,
                                        const double* Z, const double* P, const double* V0, double* V, double* G)
{
    const int lanes = takeThreads(laneWidth);
    if (evaluatePolicy || maxtype != 'b') {
        for (int l = 0; l < lanes; ++l) {
            const Dim3 t = threadOfLane(l);
            vfStepState(capitalIndex(t, firstBlock), productivityIndex(t), nk, nz, eta, beta, alpha, delta, maxtype,
                        evaluatePolicy, K, Z, P, V0, V, G);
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
            vfStepState(si, sj, nk, nz, eta, beta, alpha, delta, maxtype, evaluatePolicy, K, Z, P, V0, V, G);
        }
    }
}

}  // namespace gpu
