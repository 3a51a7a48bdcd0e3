// The caller's value array ends with the last step's values, whether the
// solve takes an odd or an even number of steps. Built with several tolerances;
// EXPECTED_PARITY pins which case a build covers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "step_fixture.h"

namespace {

TEST(VfiCPU, CallerArraysHoldTheLastStep)
{
    const int n = nk * nz;
    std::vector<double> V(n), G(n);
    SolveResult info;
    vfiCPU(V.data(), G.data(), nullptr, &info);
    ASSERT_GT(info.steps, 0);
    std::printf("%d steps at tol %g\n", info.steps, tol);
#ifdef EXPECTED_PARITY
    ASSERT_EQ(info.steps % 2, EXPECTED_PARITY) << info.steps << " steps: pick another tolerance";
#endif

    // Replay the same steps, keeping each result in a fresh array.
    StepFixture f;
    for (int step = 0; step < info.steps; ++step) {
        f.step(step > 2 && step % howard != 0);
        if (step + 1 < info.steps)
            f.V0 = f.V;
    }
    double largest = 0.0;
    for (int s = 0; s < n; ++s)
        if (std::fabs(f.V0[s] - f.V[s]) > std::fabs(largest))
            largest = f.V0[s] - f.V[s];
    EXPECT_EQ(largest, info.change);
    EXPECT_LE(std::fabs(info.change), tol);
    for (int s = 0; s < n; ++s) {
        ASSERT_EQ(V[s], f.V[s]) << s;
        ASSERT_EQ(G[s], f.G[s]) << s;
    }
}

}  // namespace
