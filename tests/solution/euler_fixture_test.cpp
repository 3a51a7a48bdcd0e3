// Euler-equation errors on a hand-made model of five capital points and two
// productivity states of the same level, where every state chooses the
// steady-state capital k*. There c'' = c* at every next-period state and
// beta * R(k*) = 1, so c_hat = c* and the error of state i is 1 - c*/c_i
// exactly; at k* itself it is zero.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "globalvars.h"
#include "solution.h"

namespace {

class SteadyStateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(nk, 5);
        ASSERT_EQ(nz, 2);
        kStar = std::pow((1.0 / beta - 1.0 + delta) / alpha, 1.0 / (alpha - 1.0));
        K = {0.96 * kStar, 0.98 * kStar, kStar, 1.02 * kStar, 1.04 * kStar};
        G.assign(nk * nz, 2.0);
    }
    double consumption(int i) const { return std::pow(K[i], alpha) + (1.0 - delta) * K[i] - kStar; }
    // The error of state i in the closed form above, floored as the routine floors it.
    double closedFormLog10(int i) const
    {
        const double r = std::fabs(1.0 - consumption(2) / consumption(i));
        return std::log10(std::max(r, DBL_EPSILON));
    }
    double kStar = 0.0;
    std::vector<double> K, G;
    const std::vector<double> Z{1.0, 1.0};
    // From state 0 productivity stays put; from state 1 it moves half the time.
    const std::vector<double> P{1.0, 0.0, 0.5, 0.5};
};

TEST_F(SteadyStateFixture, ErrorsMatchTheClosedForm)
{
    const EulerErrors e = eulerErrors(buildSettings, K.data(), Z.data(), P.data(), G.data());
    EXPECT_EQ(e.interior, nk * nz);
    double sum = 0.0;
    for (int i = 0; i < nk; ++i)
        sum += 2 * closedFormLog10(i);
    EXPECT_NEAR(e.meanLog10, sum / (nk * nz), 1e-9);
    // Consumption is lowest, and its gap to c* relatively largest, at the bottom.
    EXPECT_NEAR(e.maxLog10, closedFormLog10(0), 1e-9);
    EXPECT_EQ(e.maxCapital, 0);
    EXPECT_EQ(e.maxProductivity, 0);
    // At k* the equation holds up to rounding.
    EXPECT_LT(closedFormLog10(2), -14.0);
    EXPECT_NEAR(e.resolutionLog10, std::log10((K[4] - K[0]) / 4 / consumption(0)), 1e-12);
}

TEST_F(SteadyStateFixture, ChoicesAtTheGridEndsLeaveStatesOut)
{
    // State (2, 1) chooses the top of the grid: it drops out, and so does every
    // state of productivity 1, since from there (2, 1) follows with probability
    // 1/2. States of productivity 0 only ever meet (2, 0) and stay.
    G[2 * nz + 1] = nk - 1;
    // State (0, 0) chooses the bottom: it drops out too.
    G[0 * nz + 0] = 0.0;
    const EulerErrors e = eulerErrors(buildSettings, K.data(), Z.data(), P.data(), G.data());
    EXPECT_EQ(e.interior, 4);
    double sum = 0.0;
    for (int i = 1; i < nk; ++i)
        sum += closedFormLog10(i);
    EXPECT_NEAR(e.meanLog10, sum / 4, 1e-9);
    EXPECT_EQ(e.maxCapital, 1);
    EXPECT_EQ(e.maxProductivity, 0);
}

TEST_F(SteadyStateFixture, NoInteriorStateGivesAnEmptyReport)
{
    G.assign(nk * nz, 0.0);
    const EulerErrors e = eulerErrors(buildSettings, K.data(), Z.data(), P.data(), G.data());
    EXPECT_EQ(e.interior, 0);
    EXPECT_EQ(e.maxCapital, -1);
}

}  // namespace
