#pragma once
#include <functional>

#include "solution.h"

// Runs the sweep the options name: its exit status (0 every solve converged,
// 3 some did not converge, 1 some failed, which outranks 3; 2 usage).
int runSweep(const SolutionOptions& options);

// Runs solve(index) once for every index 0 .. count - 1 as a sweep schedules
// its solves: host solves side by side, one a thread on each core this
// process may use, started in index order; device solves one after another
// on the calling thread. Returns when all have run. For the host solver,
// solve is called from several threads at once.
void runSweepSolves(Solver solver, int count, const std::function<void(int index)>& solve);
