// The caller's value array ends with the last step's values, whether the
// solve takes an odd or an even number of steps. Built with several tolerances;
// EXPECTED_PARITY pins which case a build covers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "iterationRules.h"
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

    // Replay the solve through the same loop, each step into a fresh array
    // and its change searched here.
    StepFixture f;
    bool first = true;
    const auto step = [&](bool evaluatePolicy) {
        if (!first)
            f.V0 = f.V;
        first = false;
        f.step(evaluatePolicy);
        double largest = 0.0;
        for (int s = 0; s < n; ++s)
            if (std::fabs(f.V0[s] - f.V[s]) > std::fabs(largest))
                largest = f.V0[s] - f.V[s];
        return largest;
    };
    const SolveResult replay = iterate(step, howard, tol, maxsteps, nullptr);
    EXPECT_EQ(replay.steps, info.steps);
    EXPECT_EQ(replay.change, info.change);
    EXPECT_LE(std::fabs(info.change), tol);
    for (int s = 0; s < n; ++s) {
        ASSERT_EQ(V[s], f.V[s]) << s;
        ASSERT_EQ(G[s], f.G[s]) << s;
    }
}

}  // namespace
