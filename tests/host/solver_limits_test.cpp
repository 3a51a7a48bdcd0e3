// How a host solve ends when it does not converge: at the step cap, or on a
// change that is NaN. Built with MAXSTEPS 10, and with RHO 1.
#include <gtest/gtest.h>

#include "../common/solve_limits.h"
#include "host.h"

namespace {

TEST(VfiCPULimits, StopsAtTheStepCapOrOnANaNChange)
{
    expectTheSolveStopsAtItsLimit(
        [](double* V, double* G, const SolveRequest* request, SolveResult* result) { vfiCPU(V, G, request, result); });
}

}  // namespace
