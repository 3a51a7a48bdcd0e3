/*
 * Runs the step kernel on a consecutive run of blocks and returns the 1-based position of the
 * largest change.
 */
#include "stepLaunches.h"
#include "vfStepBlocks.cuh"

namespace gpu {

int vfStepBlocksThenChange(const Settings& settings, Blas& blas, const StepChange& change, const LaunchShape& states,
                           int firstBlock, int blockCount, bool evaluatePolicy, const double* K, const double* Z,
                           const double* P, const double* V0, double* V, double* G)
{
    const Settings& s = settings;
    // The grid spans only blockCount blocks, so the kernel also takes firstBlock: with firstBlock
    // 6 and blockCount 3 it covers blocks 6 to 8.
    return launchThenChange(blas, change, "vfStep", vfStepBlocks, dims(blockCount), states.block, firstBlock, s.nk,
                            s.nz, s.eta, s.beta, s.alpha, s.delta, letterOf(s.maxtype), evaluatePolicy, K, Z, P, V0, V,
                            G);
}

}  // namespace gpu
