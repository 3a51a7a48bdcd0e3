#include "globalvars.h"
#include "stepLaunches.h"
#include "vfStepBlocks.cuh"

namespace gpu {

int vfStepBlocksThenChange(Blas& blas, const StepChange& change, const LaunchShape& states, int firstBlock,
                           int blockCount, bool evaluatePolicy, const double* K, const double* Z, const double* P,
                           const double* V0, double* V, double* G)
{
    return launchThenChange(blas, change, "vfStep", vfStepBlocks, dims(blockCount), states.block, firstBlock, nk, nz,
                            eta, beta, alpha, delta, maxtype, evaluatePolicy, K, Z, P, V0, V, G);
}

}  // namespace gpu
