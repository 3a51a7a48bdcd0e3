#pragma once
// The Bellman step of a range of blocks: a launch of blockCount blocks runs
// the blocks firstBlock .. firstBlock + blockCount - 1 of the whole step's
// grid, each state exactly as vfStep computes it. For a solve split into
// contiguous ranges of blocks.
#include "deviceCode.h"
#include "stepOfBlockCall.h"

namespace gpu {

VFI_KERNEL void vfStepBlocks(int firstBlock, int nk, int nz, double eta, double beta, double alpha, double delta,
                             char maxtype, bool evaluatePolicy, const double* K, const double* Z, const double* P,
                             const double* V0, double* V, double* G)
{
    vfStepOfBlock(static_cast<unsigned>(firstBlock), nk, nz, eta, beta, alpha, delta, maxtype, evaluatePolicy, K, Z, P,
                  V0, V, G);
}

}  // namespace gpu
