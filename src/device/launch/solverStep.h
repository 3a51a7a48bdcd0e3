#pragma once
// One Bellman step of the device solve as its loop runs it: the solver and
// the step benchmark both take it from here.
#include <utility>

#include "deviceRuntime.h"
#include "iterationRules.h"
#include "launchShapes.h"
#include "settings.h"
#include "stepLaunches.h"

namespace gpu {

// What a step does: re-evaluate the policy held in G, maximise with the full
// search of every bracket, or maximise by walks from the choices the previous
// step left in G (the warm device search).
enum class StepSearch { evaluate, full, warm };

// A step's search at these settings (searchesWarm, settings.h), from what the step loop
// decided for it (evaluatePolicy) and whether the step just before it
// maximised (afterMaximising; false for the first step). A walk needs a
// maximising step's choices to start from, so only a step by bisection that
// directly follows a maximising step starts warm: never the first step, nor
// one after a policy evaluation.
inline StepSearch stepSearch(const Settings& settings, bool evaluatePolicy, bool afterMaximising)
{
    if (evaluatePolicy)
        return StepSearch::evaluate;
    return searchesWarm(settings) && afterMaximising ? StepSearch::warm : StepSearch::full;
}

// A step from V0 into V at these settings, and its change: V0 - V's
// element of largest magnitude, left in V0 at its position (1-based, never 0)
// and copied back as the step's one double. Then V0 and V trade places, so
// that V0 holds the step's values and the next step writes V anew. Returns
// the change. warm: the warm search's arrays, for a warm step (null where
// the solve takes none).
inline double solverStep(const Settings& settings, Blas& blas, const LaunchShape& states, StepSearch search,
                         const double* K, const double* Z, const double* P, double*& V0, double*& V, double* G,
                         WarmArrays* warm)
{
    const LaunchShape shape = search == StepSearch::warm
                                  ? warmStepShape(settings.nk, settings.nz, settings.block_size, deviceWorkers())
                                  : states;
    const StepChange stepChange{settings.nk * settings.nz, statesPerBlock(shape), V, V0,
                                "the change of the value function"};
    int m = 0;
    if (search == StepSearch::warm) {
        m = vfStepWarmThenChange(settings, blas, stepChange, shape, K, Z, P, V0, V, G, *warm);
    } else {
        m = vfStepThenChange(settings, blas, stepChange, states, search == StepSearch::evaluate, K, Z, P, V0, V, G);
        if (warm != nullptr)
            warm->expectationsCurrent = false;
    }
    double change = 0.0;
    copyToHost(&change, V0 + (m - 1), 1, stepChange.what);
    std::swap(V0, V);
    return change;
}

// The change one maximising step with the full search would make from V0,
// leaving V0 and G as they are: the step writes V and the scratch policy
// Gscratch, and its change is formed in V (V - V0, the sign aside the same).
// A warm solve's last step is vouched for when this is at most tol.
inline double fullSearchChange(const Settings& settings, Blas& blas, const LaunchShape& states, const double* K,
                               const double* Z, const double* P, const double* V0, double* V, double* Gscratch)
{
    const StepChange stepChange{settings.nk * settings.nz, statesPerBlock(states), V0, V,
                                "the full search's check of the warm solve"};
    const int m = vfStepThenChange(settings, blas, stepChange, states, false, K, Z, P, V0, V, Gscratch);
    double change = 0.0;
    copyToHost(&change, V + (m - 1), 1, stepChange.what);
    return -change;
}

}  // namespace gpu
