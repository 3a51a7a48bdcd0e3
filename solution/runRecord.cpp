/*
 * Gathers what a solve leaves behind into one RunRecord, whose euler and csv stay at their
 * defaults here.
 */
#include "solution.h"
#include "vfiGPU.h"

RunRecord recordOfSolve(const ChosenSettings& settings, Solver solver, const SolveResult& result, double wallSeconds)
{
    RunRecord run;
    run.settings = settings;
    run.solver = solver;
    run.device = solver == Solver::device ? vfiDeviceName() : "";
    run.deviceWorkers = solver == Solver::device ? vfiDeviceWorkers() : 0;
    recordJob(run);
    run.steps = result.steps;
    run.change = result.change;
    run.converged = result.converged;
    run.wallSeconds = wallSeconds;
    // The clock is read in this call, so call it as soon as the solve ends.
    run.finishedUtc = utcTimestamp(std::chrono::system_clock::now());
    return run;
}
