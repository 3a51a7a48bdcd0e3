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

// Whether a solve that ended on this change has converged. Only a maximising
// step's change bounds the distance to the solution: re-evaluating a stale
// policy shrinks the change geometrically whether or not the policy is the
// optimal one. A NaN change has not converged.
inline bool hasConverged(double change, bool evaluated, double tolerance)
{
    return !evaluated && std::fabs(change) <= tolerance;
}

// Whether another step runs, after `steps` steps the last of which changed
// the value function by `change` and only re-evaluated the policy when
// `evaluated` is set: the solve has not converged and the step cap is not
// reached. A NaN change ends the loop. Before the first step the change is
// 1.0 and no step has evaluated.
inline bool continuesIterating(double change, bool evaluated, int steps, double tolerance, int stepCap)
{
    return !std::isnan(change) && !hasConverged(change, evaluated, tolerance) && steps < stepCap;
}

// After every step: the caller hears of it when it asked to.
inline void reportStep(const SolveRequest* request, int steps, double change)
{
    if (request != nullptr && request->onStep != nullptr)
        request->onStep(steps, change, request->context);
}

// After every step's report: whether the caller asks the solve to end there.
inline bool stopRequested(const SolveRequest* request)
{
    return request != nullptr && request->stopRequested != nullptr && request->stopRequested(request->context);
}

// What a solve that ended after `steps` steps on `change` returns. A NaN
// change has neither converged nor reached the cap; a solve that ended on any
// other change without converging can only have ended at the cap.
inline SolveResult solveResult(int steps, double change, bool evaluated, double tolerance)
{
    SolveResult result;
    result.steps = steps;
    result.change = change;
    result.lastStepEvaluated = evaluated;
    result.converged = hasConverged(change, evaluated, tolerance);
    result.stepCapReached = !std::isnan(change) && !result.converged;
    return result;
}

// The step loop: before each step whether it only evaluates the stored
// policy (every period-th step maximises once three have run), then
// step(evaluatePolicy) runs the step and returns its change, until the rules
// above end the loop. The change starts at 1.0, so a tolerance of 1 or more
// runs no step. A stop the request asks for ends the loop after the step.
template <class Step>
SolveResult iterate(Step&& step, int period, double tolerance, int stepCap, const SolveRequest* request)
{
    double change = 1.0;
    bool evaluated = false;
    int steps = 0;
    while (continuesIterating(change, evaluated, steps, tolerance, stepCap)) {
        evaluated = evaluatesPolicy(steps, period);
        change = step(evaluated);
        ++steps;
        reportStep(request, steps, change);
        if (stopRequested(request)) {
            SolveResult result = solveResult(steps, change, evaluated, tolerance);
            result.stopped = true;
            result.stepCapReached = false;
            return result;
        }
    }
    return solveResult(steps, change, evaluated, tolerance);
}
