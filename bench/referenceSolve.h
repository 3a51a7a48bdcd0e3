#pragma once
// A reference for the device solve's speed, not a solver the programs offer:
// the host algorithm the fastest single-threaded solvers of this model use,
// on one thread. Each step forms the expected continuation value once for
// every (k', z) pair, then for each productivity level walks up the capital
// grid from the previous capital point's choice (the policy is monotone in
// capital) and stops at the first fall of the objective (it is concave).
// The same grids, initial guess, iteration rules and stop as the host solver;
// its arithmetic is its own, so its values agree with the solvers' only up to
// rounding.
#include "settings.h"
#include "solveInfo.h"

// Value function into V, policy (capital index as double) into G: at the
// settings given, or at the build's.
SolveResult referenceSolve(const Settings& settings, double* V, double* G);
SolveResult referenceSolve(double* V, double* G);
