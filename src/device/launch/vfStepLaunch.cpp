/*
 * Runs the step kernel over the whole grid of states and returns the 1-based position of the
 * largest change, from which solverStep and fullSearchChange copy back one double.
 */
#include "stepLaunches.h"
#include "vfStep.cuh"

namespace gpu {

int vfStepThenChange(const Settings& settings, Blas& blas, const StepChange& change, const LaunchShape& states,
                     bool evaluatePolicy, const double* K, const double* Z, const double* P, const double* V0,
                     double* V, double* G)
{
    const Settings& s = settings;
    return launchThenChange(blas, change, "vfStep", vfStep, states.grid, states.block, s.nk, s.nz, s.eta, s.beta,
                            s.alpha, s.delta, letterOf(s.maxtype), evaluatePolicy, K, Z, P, V0, V, G);
}

}  // namespace gpu
