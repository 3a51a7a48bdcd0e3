// How a host solve ends when it does not converge: at the step cap, or on a
// change that is NaN. Built with MAXSTEPS 10, and with RHO 1 (which makes the
// productivity grid, and so every value, NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "globalvars.h"
#include "host.h"

namespace {

TEST(VfiCPULimits, StopsAtTheStepCapOrOnANaNChange) {
    const int n = nk * nz;
    std::vector<double> V(n), G(n);
    SolveInfo info;
    int calls = 0;
    info.context = &calls;
    info.onStep = [](int steps, double, void* context) {
        int& c = *static_cast<int*>(context);
        EXPECT_EQ(steps, ++c);
    };
    vfiCPU(V.data(), G.data(), &info);
    EXPECT_EQ(calls, info.steps);
    if (rho == 1.0) {
        EXPECT_EQ(info.steps, 1);
        EXPECT_TRUE(std::isnan(info.change));
        EXPECT_FALSE(info.stepCapReached);
    } else {
        ASSERT_EQ(maxsteps, 10);
        EXPECT_EQ(info.steps, 10);
        EXPECT_GT(std::fabs(info.change), tol);
        EXPECT_TRUE(info.stepCapReached);
    }
}

}  // namespace
