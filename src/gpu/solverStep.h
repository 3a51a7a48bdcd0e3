#pragma once
// One Bellman step of the device solve as its loop runs it: the solver and
// the step benchmark both take it from here.
#include <utility>

#include "deviceRuntime.h"
#include "globalvars.h"
#include "launchShapes.h"
#include "vfStep.cuh"

namespace gpu {

// A step from V0 into V at the configured settings (a re-evaluation of the
// held policy when evaluatePolicy is set), and its change: V0 - V's element of
// largest magnitude, left in V0 at its position (1-based, never 0) and
// copied back as the step's one double. Then V0 and V trade places, so that
// V0 holds the step's values and the next step writes V anew. Returns the
// change.
inline double solverStep(Blas& blas, const LaunchShape& states, bool evaluatePolicy, const double* K, const double* Z,
                         const double* P, double*& V0, double*& V, double* G)
{
    const StepChange stepChange{nk * nz, statesPerBlock(states), V, V0, "the change of the value function"};
    const int m = launchThenChange(blas, stepChange, "vfStep", vfStep, states.grid, states.block, nk, nz, eta, beta,
                                   alpha, delta, maxtype, evaluatePolicy, K, Z, P, V0, V, G);
    double change = 0.0;
    copyToHost(&change, V0 + (m - 1), 1, stepChange.what);
    std::swap(V0, V);
    return change;
}

}  // namespace gpu
