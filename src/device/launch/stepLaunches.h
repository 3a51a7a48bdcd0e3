#pragma once
// The launches of the Bellman step kernels, each with the search of the
// change it makes (launchThenChange), at the configured settings. Each is
// compiled in a unit of its own: the step kernels are most of what the device
// code takes to compile, and apart they compile side by side.
#include "deviceRuntime.h"
#include "launchShapes.h"
#include "settings.h"
#include "warmSearch.cuh"

namespace gpu {

// vfStep on every block of states: a maximising step, or with evaluatePolicy
// an evaluation of the policy held in G (vfStepLaunch.cpp).
int vfStepThenChange(const Settings& settings, Blas& blas, const StepChange& change, const LaunchShape& states,
                     bool evaluatePolicy, const double* K, const double* Z, const double* P, const double* V0,
                     double* V, double* G);

// The warm device search's arrays beside the solve's six, in one device
// allocation of warmArraysPerState doubles a state: the states' resources W,
// two arrays of expectations E(k', z), one read and one written by each warm
// step, and the states' start utilities (warmSearch.cuh).
inline constexpr int warmArraysPerState = 3 + startUtilitiesPerState;

struct WarmArrays {
    double* W;
    double* E;                         // the expectations of the values the next step reads
    double* Enext;                     // written by the next warm step: the expectations of its values
    double* kept;                      // the start utilities, startUtilitiesPerState a state
    bool expectationsCurrent = false;  // whether E holds the expectations of those values
};

// The warm arrays in the allocation `arrays` of warmArraysPerState * states doubles.
inline WarmArrays warmArraysIn(double* arrays, int states)
{
    return {arrays, arrays + states, arrays + 2 * states, arrays + 3 * states};
}

// stateResources, once per solve, into W and the start utilities (vfStepWarmLaunch.cpp).
void launchStateResources(const Settings& settings, const LaunchShape& states, const double* K, const double* Z,
                          const WarmArrays& warm);

// vfStepWarm on every block of states, after expectedValues where E does not
// yet hold the expectations of V0; then E and Enext trade places.
int vfStepWarmThenChange(const Settings& settings, Blas& blas, const StepChange& change, const LaunchShape& states,
                         const double* K, const double* Z, const double* P, const double* V0, double* V, double* G,
                         WarmArrays& warm);

// vfStepBlocks on blockCount blocks of states from firstBlock on
// (vfStepBlocksLaunch.cpp).
int vfStepBlocksThenChange(const Settings& settings, Blas& blas, const StepChange& change, const LaunchShape& states,
                           int firstBlock, int blockCount, bool evaluatePolicy, const double* K, const double* Z,
                           const double* P, const double* V0, double* V, double* G);

}  // namespace gpu
