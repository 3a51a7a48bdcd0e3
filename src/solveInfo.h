#pragma once
// The extended form of a solve: what the caller asks of it and what it
// returns, for callers that want more than the value and policy arrays.
#include <optional>
#include <vector>

class BlockPartition;

// Where the device solver runs a solve among others of the same process.
enum class DevicePlacement {
    process,      // the process's one solve at a time, on every worker
    everyWorker,  // one of many, with its device state of its own, on every worker, one at a time
    // One of many, with its device state of its own, on the calling thread
    // alone, beside solves on other threads (where vfiDeviceSolvesSideBySide;
    // elsewhere as everyWorker).
    ownWorker,
};

// What the caller asks. A solver handed none runs as the two-argument form.
struct SolveRequest {
    // Called after every step with the steps done and the change, when set.
    void (*onStep)(int steps, double change, void* context) = nullptr;
    void* context = nullptr;
    // Asked after every step (after onStep), when set, with the same
    // context: true ends the solve there, its result marked stopped (a Python
    // caller's Ctrl-C).
    bool (*stopRequested)(void* context) = nullptr;
    // When set, the result carries the capital grid, the productivity levels
    // and the transition matrix the solver built, so that the caller reads the
    // solution on the grids it was solved on: the device builds them with its
    // own arithmetic.
    bool returnGrids = false;
    // The device solver steps only this rank's share of a job's states
    // when set (see blockPartition.h); the host solver takes none.
    const BlockPartition* partition = nullptr;
    DevicePlacement placement = DevicePlacement::process;
};

// What a solve returns.
struct SolveResult {
    int steps = 0;                   // Bellman steps run
    double change = 1.0;             // the last change of the value function (signed)
    bool lastStepEvaluated = false;  // the last step re-evaluated the policy instead of maximising
    bool converged = false;          // a maximising step's change ended at most tol
    bool stepCapReached = false;     // stopped after maxsteps steps without converging
    bool stopped = false;            // the request's stopRequested ended the solve
    // A warm device solve whose last step met tol, from values that one more
    // step with the full search would change by fullSearchChange, beyond tol:
    // its walks stopped on other peaks than the full search finds, and it has
    // not converged.
    bool fullSearchDisagrees = false;
    double fullSearchChange = 0.0;
    // The device solver's wall-clock seconds, each once the solve got that far:
    // allocating its device arrays, and the steps from the first to the last.
    // Empty for the host solver.
    std::optional<double> allocationSeconds, solveSeconds;
    // The grids the solve ran on (nk, nz and nz*nz doubles), when the request
    // asked for them; empty otherwise.
    std::vector<double> K, Z, P;
};
