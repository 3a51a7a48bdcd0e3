#pragma once
#include "solution.h"

// Runs the sweep the options name: its exit status (0 every solve converged,
// 3 some did not converge, 1 some failed, which outranks 3; 2 usage).
int runSweep(const SolutionOptions& options);
