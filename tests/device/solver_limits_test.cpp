// How a GPU solve ends when it does not converge: at the step cap, or on a
// change that is NaN, as the host solve does. Built with MAXSTEPS 10, and
// with RHO 1.
#include <gtest/gtest.h>

#include "../common/solve_limits.h"
#include "vfiGPU.h"

namespace {

TEST(VfiGPULimits, StopsAtTheStepCapOrOnANaNChange)
{
    expectTheSolveStopsAtItsLimit(
        [](double* V, double* G, const SolveRequest* request, SolveResult* result) { vfiGPU(V, G, request, result); });
}

}  // namespace
