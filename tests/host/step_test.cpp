// The host Bellman step at the configured settings (built with either maximiser).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "step_fixture.h"

namespace {

// A continuation value that is increasing and concave in capital makes every
// state's objective single-peaked, so both maximisers must find the exhaustive
// optimum over everything the state can afford.
void concaveContinuation(StepFixture& f)
{
    for (int k = 0; k < nk; ++k)
        for (int z = 0; z < nz; ++z)
            f.V0[k * nz + z] = 10.0 * std::log(f.K[k]) + 0.1 * z;
}

TEST(VfStep, MaximisationFindsTheBestAffordableChoice)
{
    StepFixture f;
    concaveContinuation(f);
    f.step(false);
    for (int k = 0; k < nk; ++k) {
        for (int z = 0; z < nz; ++z) {
            const int top = f.largestAffordable(f.resources(k, z));
            ASSERT_GE(top, 0);
            int best = 0;
            for (int c = 1; c <= top; ++c)
                if (f.value(k, z, c) > f.value(k, z, best))
                    best = c;
            const int s = k * nz + z;
            ASSERT_EQ(f.G[s], best) << "state " << k << "," << z;
            ASSERT_NEAR(f.V[s], f.value(k, z, best), 1e-12) << "state " << k << "," << z;
        }
    }
}

TEST(VfStep, PolicyEvaluationKeepsThePolicyAndValuesIt)
{
    StepFixture f;
    concaveContinuation(f);
    f.step(false);
    const std::vector<double> policy = f.G;
    // Evaluate the policy against another continuation value.
    vfInit(f.Z.data(), f.V0.data());
    f.step(true);
    for (int s = 0; s < nk * nz; ++s) {
        ASSERT_EQ(f.G[s], policy[s]) << s;
        const int k = s / nz, z = s % nz;
        ASSERT_NEAR(f.V[s], f.value(k, z, static_cast<int>(policy[s])), 1e-12) << s;
    }
}

// The choice made at capital index i-1 bounds the search at i from below.
// With a saw-toothed continuation value the objective has many local maxima;
// the step's choices must still never fall below the bound.
TEST(VfStep, ChoiceNeverFallsBelowThePreviousCapitalIndexChoice)
{
    StepFixture f;
    for (int k = 0; k < nk; ++k)
        for (int z = 0; z < nz; ++z)
            f.V0[k * nz + z] = 10.0 * std::log(f.K[k]) + 0.02 * ((k % 37) / 37.0);
    f.step(false);
    int boundedStates = 0;
    int fullBracketWouldFallBelow = 0;
    for (int k = 1; k < nk; ++k) {
        for (int z = 0; z < nz; ++z) {
            const double gp = f.G[(k - 1) * nz + z];
            const int top = f.largestAffordable(f.resources(k, z));
            if (!(0 < gp && gp < top))
                continue;
            ++boundedStates;
            ASSERT_GE(f.G[k * nz + z], gp) << "state " << k << "," << z;
            // What the maximiser would choose over the whole bracket 0 .. top.
            std::vector<double> EV(top + 1);
            for (int c = 0; c <= top; ++c)
                EV[c] = f.expected(c, z);
            double v, g;
            const double w = f.resources(k, z);
            int ilo, ihi, imid, imid1, ic, icmax;
            double vlo, vhi, vtop, vc, vmax;
            if (maxtype == 'b') {
                binary_max(0, top + 1, ilo, ihi, imid, imid1, vlo, vhi, vtop, w, f.K.data(), EV.data(), &v, &g);
            } else {
                grid_max(0, top + 1, ic, vc, vmax, icmax, w, f.K.data(), EV.data(), &v, &g);
            }
            if (g < gp)
                ++fullBracketWouldFallBelow;
        }
    }
    EXPECT_GT(boundedStates, nk);
    // Bisection over the whole bracket lands on lower local maxima in places,
    // so the fixture does exercise the bound.
    if (maxtype == 'b') {
        EXPECT_GT(fullBracketWouldFallBelow, 0);
    }
}

// Resources below the lowest grid point leave no affordable choice: value
// -infinity, policy 0, in both modes, and the other states as usual.
TEST(VfStep, StatesThatCannotAffordTheGridGetMinusInfinity)
{
    StepFixture f;
    for (int k = 0; k < nk; ++k)
        f.K[k] = 2000.0 + k;
    int empty = 0;
    for (bool evaluatePolicy : {false, true}) {
        f.step(evaluatePolicy);
        for (int k = 0; k < nk; ++k) {
            for (int z = 0; z < nz; ++z) {
                const int s = k * nz + z;
                if (f.resources(k, z) < f.K[0]) {
                    empty += !evaluatePolicy;
                    EXPECT_EQ(f.V[s], -std::numeric_limits<double>::infinity()) << s;
                    EXPECT_EQ(f.G[s], 0.0) << s;
                } else {
                    EXPECT_TRUE(std::isfinite(f.V[s])) << s;
                }
            }
        }
    }
    EXPECT_GT(empty, 0) << "the fixture must produce empty brackets";
}

}  // namespace
