#include "globalvars.h"
#include "stepLaunches.h"
#include "vfStep.cuh"

namespace gpu {

int vfStepThenChange(Blas& blas, const StepChange& change, const LaunchShape& states, bool evaluatePolicy,
                     const double* K, const double* Z, const double* P, const double* V0, double* V, double* G)
{
    return launchThenChange(blas, change, "vfStep", vfStep, states.grid, states.block, nk, nz, eta, beta, alpha, delta,
                            maxtype, evaluatePolicy, K, Z, P, V0, V, G);
}

}  // namespace gpu
