#pragma once
// How a solve ends when it does not converge, for both solvers: at the step
// cap (a build with MAXSTEPS 10), or after one step on a NaN change (a build
// with RHO 1, which makes the productivity grid, and so every value, NaN).
// The step callback sees every step, numbered from 1.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "globalvars.h"
#include "solveInfo.h"

template <class Solve>
void expectTheSolveStopsAtItsLimit(Solve solve)
{
    std::vector<double> V(nk * nz), G(nk * nz);
    SolveRequest request;
    SolveResult info;
    int calls = 0;
    request.context = &calls;
    request.onStep = [](int steps, double, void* context) { EXPECT_EQ(steps, ++*static_cast<int*>(context)); };
    solve(V.data(), G.data(), &request, &info);
    EXPECT_EQ(calls, info.steps);
    if (rho == 1.0) {
        EXPECT_EQ(info.steps, 1);
        EXPECT_TRUE(std::isnan(info.change));
        EXPECT_FALSE(info.stepCapReached);
        EXPECT_FALSE(info.converged);
    } else {
        ASSERT_EQ(maxsteps, 10);
        EXPECT_EQ(info.steps, 10);
        EXPECT_GT(std::fabs(info.change), tol);
        EXPECT_TRUE(info.stepCapReached);
        EXPECT_FALSE(info.converged);
    }
}
