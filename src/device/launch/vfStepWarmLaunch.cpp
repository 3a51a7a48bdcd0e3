#include "stepLaunches.h"
#include "vfStepWarm.cuh"

namespace gpu {

void launchStateResources(const Settings& settings, const LaunchShape& states, const double* K, const double* Z,
                          double* W)
{
    launch("stateResources", stateResources, states.grid, states.block, settings.nz, settings.alpha, settings.delta, K,
           Z, W);
}

int vfStepWarmThenChange(const Settings& settings, Blas& blas, const StepChange& change, const LaunchShape& states,
                         const double* K, const double* Z, const double* P, const double* V0, double* V, double* G,
                         const double* W)
{
    const Settings& s = settings;
    return launchThenChange(blas, change, "vfStepWarm", vfStepWarm, states.grid, states.block, s.nk, s.nz, s.eta,
                            s.beta, s.alpha, s.delta, K, Z, P, V0, V, G, W);
}

}  // namespace gpu
