// Capital grid, steady states and the initial value function.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "globalvars.h"
#include "host.h"

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();

// ar1 fills the grid and the transition matrix together, so P needs its nz * nz entries although
// only Z is returned.
std::vector<double> defaultZ()
{
    std::vector<double> Z(nz), P(nz * nz);
    ar1(tauchen_width, Z.data(), P.data());
    return Z;
}

// k* solves the deterministic Euler equation alpha z k^(alpha-1) = 1/beta - 1 + delta.
TEST(SteadyCapital, SolvesTheDeterministicEulerEquation)
{
    for (double z : {0.9, 1.0, 1.05, 1.3}) {
        const double k = steadyCapital(z);
        EXPECT_NEAR(alpha * z * std::pow(k, alpha - 1), 1 / beta - 1 + delta, 1e-15) << z;
    }
}

TEST(KGrid, EquallySpacedBetweenTheSteadyStateBounds)
{
    const std::vector<double> Z = defaultZ();
    std::vector<double> K(nk);
    kGrid(Z.data(), K.data());
    const double low = steadyCapital(Z[0]) * 0.95;
    const double high = steadyCapital(Z[nz - 1]) * 1.05;
    EXPECT_EQ(K[0], low);  // i = 0 adds 0 * h
    // The top point carries rounding from the spacing added to the low bound, so unlike K[0] it is
    // compared within a tolerance.
    EXPECT_NEAR(K[nk - 1], high, 4 * eps * high);
    const double h = (high - low) / (nk - 1);
    for (int i = 1; i < nk; ++i) {
        ASSERT_LT(K[i - 1], K[i]) << i;
        // The first term allows for rounding in h, the second for rounding in the two points,
        // which grows with their size and not their gap.
        EXPECT_NEAR(K[i] - K[i - 1], h, 1e-12 * h + 4 * eps * K[i]) << i;
    }
}

TEST(VfInit, OnePeriodUtilityOfSteadyStateConsumption)
{
    ASSERT_EQ(eta, 2.0) << "the closed form below is u(c) = -1/c";
    std::vector<double> Z(nz);
    for (int j = 0; j < nz; ++j)
        Z[j] = 0.9 + 0.1 * j;  // Z[1] is 1
    std::vector<double> V(nk * nz);
    vfInit(Z.data(), V.data());

    // At z = 1: c = k*^alpha - delta k*, k* = (r / alpha)^(1/(alpha-1)).
    const double r = (1 / beta - 1) + delta;
    const double k = std::pow((1 / alpha) * r, 1 / (alpha - 1));
    const double c = std::pow(k, alpha) - k * delta;
    // Productivity varies fastest in V, so index 1 is capital row 0 at Z[1]; this needs nz of at
    // least 2.
    EXPECT_DOUBLE_EQ(V[1], -1 / c);

    for (int j = 0; j < nz; ++j) {
        // The guess depends on z alone, so every capital row must equal row 0 exactly.
        for (int i = 1; i < nk; ++i)
            ASSERT_EQ(V[i * nz + j], V[j]) << i << "," << j;
        if (j > 0) {
            EXPECT_LT(V[j - 1], V[j]) << "higher productivity, higher value";
        }
    }
}

}  // namespace
