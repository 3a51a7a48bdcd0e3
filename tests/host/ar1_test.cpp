// Tauchen discretisation at the configured settings (the defaults: nz = 4,
// mu = 0, rho = 0.95, sigma = 0.005) with lambda = 3.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "globalvars.h"
#include "host.h"

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();

struct Tauchen {
    std::vector<double> Z, P;
    Tauchen() : Z(nz), P(nz * nz) { ar1(tauchen_width, Z.data(), P.data()); }
};

double exactPhi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

TEST(Ar1, GridIsSymmetricAndSpansThreeStandardDeviations)
{
    ASSERT_EQ(nz, 4) << "this test is written for the default settings";
    Tauchen t;
    const double sd = sigma / std::sqrt(1 - rho * rho);
    EXPECT_NEAR(std::log(t.Z[0]), -tauchen_width * sd, 1e-15);
    EXPECT_NEAR(std::log(t.Z[3]), tauchen_width * sd, 1e-15);
    EXPECT_NEAR(t.Z[0] * t.Z[3], 1.0, 4 * eps);
    EXPECT_NEAR(t.Z[1] * t.Z[2], 1.0, 4 * eps);
    for (int i = 1; i < nz; ++i)
        EXPECT_LT(t.Z[i - 1], t.Z[i]);
}

TEST(Ar1, RowsAreDistributionsWithTheExpectedZeros)
{
    ASSERT_EQ(nz, 4);
    Tauchen t;
    // Mass only on the diagonal and its neighbours; the other entries are
    // exact zeros from ncdf saturating, except the remainder at the end of
    // row 0, a rounding residue.
    const bool nonzero[4][4] = {{1, 1, 0, 0}, {1, 1, 1, 0}, {0, 1, 1, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < nz; ++i) {
        double sum = 0.0;
        for (int j = 0; j < nz; ++j) {
            const double p = t.P[i * nz + j];
            sum += p;
            if (nonzero[i][j]) {
                EXPECT_GT(p, 1e-5) << i << "," << j;
            } else if (i == 0 && j == nz - 1) {
                EXPECT_LT(std::fabs(p), 1e-15) << "residue of row 0";
            } else {
                EXPECT_EQ(p, 0.0) << i << "," << j;
            }
        }
        EXPECT_NEAR(sum, 1.0, 4 * eps) << "row " << i;
    }
    // With mu = 0 the chain is symmetric under reversing both indices.
    for (int i = 0; i < nz; ++i)
        for (int j = 0; j < nz; ++j)
            EXPECT_NEAR(t.P[i * nz + j], t.P[(nz - 1 - i) * nz + (nz - 1 - j)], 1e-15);
}

// The cell probabilities agree with Tauchen's method computed with the exact
// normal distribution function, within the accuracy of the quadrature.
TEST(Ar1, MatchesTauchenWithTheExactDistribution)
{
    Tauchen t;
    const double step = std::log(t.Z[1]) - std::log(t.Z[0]);
    for (int i = 0; i < nz; ++i) {
        const double mean = mu + rho * std::log(t.Z[i]);
        for (int j = 0; j < nz; ++j) {
            const double lower = j == 0 ? -INFINITY : (std::log(t.Z[j]) - step / 2 - mean) / sigma;
            const double upper = j == nz - 1 ? INFINITY : (std::log(t.Z[j]) + step / 2 - mean) / sigma;
            EXPECT_NEAR(t.P[i * nz + j], exactPhi(upper) - exactPhi(lower), 1e-8) << i << "," << j;
        }
    }
}

}  // namespace
