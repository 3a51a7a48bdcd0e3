/*
 * Prepares and runs the warm steps: launchStateResources fills W and kept once, before the first
 * of them, and each step then reads E and writes Enext for its successor.
 */
#include <utility>

#include "stepLaunches.h"
#include "vfStepWarm.cuh"

namespace gpu {

void launchStateResources(const Settings& settings, const LaunchShape& states, const double* K, const double* Z,
                          const WarmArrays& warm)
{
    launch("stateResources", stateResources, states.grid, states.block, settings.nk, settings.nz, settings.alpha,
           settings.delta, K, Z, warm.W, warm.kept);
}

int vfStepWarmThenChange(const Settings& settings, Blas& blas, const StepChange& change, const LaunchShape& states,
                         const double* K, const double* Z, const double* P, const double* V0, double* V, double* G,
                         WarmArrays& warm)
{
    const Settings& s = settings;
    // Needed on the first warm step and after any full or evaluating step, since solverStep clears
    // the flag there.
    if (!warm.expectationsCurrent)
        launch("expectedValues", expectedValues, states.grid, states.block, s.nz, P, V0, warm.E);
    warm.expectationsCurrent = false;  // until the step has written them
    const int m = launchThenChange(blas, change, "vfStepWarm", vfStepWarm, states.grid, states.block, s.nk, s.nz, s.eta,
                                   s.beta, s.alpha, s.delta, K, Z, P, V0, V, G, warm.W, warm.E, warm.Enext, warm.kept);
    // Enext holds the expectations of V, which solverStep makes the next V0, so a warm step that
    // follows directly skips expectedValues.
    std::swap(warm.E, warm.Enext);
    warm.expectationsCurrent = true;
    return m;
}

}  // namespace gpu
