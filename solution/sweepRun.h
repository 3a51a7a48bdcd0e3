#pragma once
// The sweep engine: many solves in one process, each writing its pair as a
// single run with its settings would, and the summary of them all.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "solution.h"

enum class SolveOutcome { converged, notConverged, failed };

// How one solve of many went.
struct SweepSolve {
    SolveOutcome outcome = SolveOutcome::failed;
    std::string error;      // why it failed
    RunRecord run;          // its record, once it has solved
    std::string csvName;    // its CSV's file name; empty with options.summaryOnly
    bool analysed = false;  // with options.analyse: the stationary means below are set
    double meanCapital = 0, meanOutput = 0, meanConsumption = 0;
};

// Solves every point with options.solver, writing solve i's pair at
// sweepSolvePath(options.output, i, count) unless options.summaryOnly, with
// the stationary means when options.analyse; the results in the points'
// order. Host solves run side by side, one a thread on every usable core;
// device solves likewise, each on a worker of its own, where the device runs
// solves side by side, and the last few one after another on every worker.
// progress, when not null, is told the solves done of the total.
std::vector<SweepSolve> solveMany(const SolutionOptions& options, const std::vector<SweepPoint>& points,
                                  std::FILE* progress);

// Runs solve(index, placement) once for every point as solveMany schedules
// them (the rule above), the placement to put in the solve's request; returns
// when all have run. solve is called from several threads at once.
void scheduleSolves(Solver solver, const std::vector<SweepPoint>& points,
                    const std::function<void(int index, DevicePlacement placement)>& solve);

// The device workers a solve so placed runs on: 1 for a solve on a worker of
// its own beside others, otherwise all the device's.
int deviceWorkersPlaced(DevicePlacement placement);

// Runs the sweep the options name: its exit status (0 every solve converged,
// 3 some did not converge, 1 some failed, which outranks 3; 2 usage).
int runSweep(const SolutionOptions& options);
