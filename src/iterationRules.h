#pragma once
// The iteration rules and the step loop both solvers run; each solver brings
// its own step.
#include <cmath>

#include "solveInfo.h"

// Whether the step after `steps` steps only re-evaluates the stored policy.
// Steps 0, 1 and 2 always maximise, so a policy is stored before the first
// evaluation; after them every period-th step maximises. The remainder is
// formed only past step 2.
inline bool evaluatesPolicy(int steps, int period) { return steps > 2 && steps % period != 0; }

// Whether a solve that ended on this change has converged: a NaN change has not.
inline bool hasConverged(double change, double tolerance) { return std::fabs(change) <= tolerance; }

// Whether another step runs: the sup-norm change still exceeds the tolerance
// and the step cap is not reached. A NaN change fails the test and ends the loop.
inline bool continuesIterating(double change, int steps, double tolerance, int stepCap)
{
    return std::fabs(change) > tolerance && steps < stepCap;
}

// After every step: the caller hears of it when it asked to.
inline void reportStep(const SolveRequest* request, int steps, double change)
{
    if (request != nullptr && request->onStep != nullptr)
        request->onStep(steps, change, request->context);
}

// What a solve that ended after `steps` steps on `change` returns. A NaN
// change has neither converged nor reached the cap; any other change above
// the tolerance can only have ended the loop at the cap.
inline SolveResult solveResult(int steps, double change, double tolerance)
{
    SolveResult result;
    result.steps = steps;
    result.change = change;
    result.converged = hasConverged(change, tolerance);
    result.stepCapReached = std::fabs(change) > tolerance;
    return result;
}

// The step loop: before each step whether it only evaluates the stored
// policy (every period-th step maximises once three have run), then
// step(evaluatePolicy) runs the step and returns its change, until the change
// is at most tolerance (a NaN change also ends it) or stepCap steps have run.
// The change starts at 1.0, so a tolerance of 1 or more runs no step.
template <class Step>
SolveResult iterate(Step&& step, int period, double tolerance, int stepCap, const SolveRequest* request)
{
    double change = 1.0;
    int steps = 0;
    while (continuesIterating(change, steps, tolerance, stepCap)) {
        change = step(evaluatesPolicy(steps, period));
        ++steps;
        reportStep(request, steps, change);
    }
    return solveResult(steps, change, tolerance);
}
