#pragma once
// The launches of the Bellman step kernels, each with the search of the
// change it makes (launchThenChange), at the configured settings. Each is
// compiled in a unit of its own: the step kernels are most of what the device
// code takes to compile, and apart they compile side by side.
#include "deviceRuntime.h"
#include "launchShapes.h"
#include "settings.h"

namespace gpu {

// vfStep on every block of states: a maximising step, or with evaluatePolicy
// an evaluation of the policy held in G (vfStepLaunch.cpp).
int vfStepThenChange(const Settings& settings, Blas& blas, const StepChange& change, const LaunchShape& states,
                     bool evaluatePolicy, const double* K, const double* Z, const double* P, const double* V0,
                     double* V, double* G);

// stateResources, once per solve, and vfStepWarm on every block of states,
// from the states' resources W (vfStepWarmLaunch.cpp).
void launchStateResources(const Settings& settings, const LaunchShape& states, const double* K, const double* Z,
                          double* W);
int vfStepWarmThenChange(const Settings& settings, Blas& blas, const StepChange& change, const LaunchShape& states,
                         const double* K, const double* Z, const double* P, const double* V0, double* V, double* G,
                         const double* W);

// vfStepBlocks on blockCount blocks of states from firstBlock on
// (vfStepBlocksLaunch.cpp).
int vfStepBlocksThenChange(const Settings& settings, Blas& blas, const StepChange& change, const LaunchShape& states,
                           int firstBlock, int blockCount, bool evaluatePolicy, const double* K, const double* Z,
                           const double* P, const double* V0, double* V, double* G);

}  // namespace gpu
