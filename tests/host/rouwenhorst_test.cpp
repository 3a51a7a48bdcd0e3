// Rouwenhorst's method over a table of processes: a Markov chain on an evenly
// spaced grid of log productivity whose stationary law, autocorrelation and
// variance are those of the AR(1) process, to rounding, for any nz.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "globalvars.h"
#include "host.h"

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();

struct Process {
    int nz;
    double mu, rho, sigma;
};
// The defaults' process at the sizes people use, and less persistent or
// negatively correlated ones off a zero mean.
constexpr Process processes[] = {{2, 0.0, 0.95, 0.005}, {3, 0.0, 0.95, 0.005},  {4, 0.0, 0.95, 0.005},
                                 {9, 0.0, 0.95, 0.005}, {16, 0.0, 0.95, 0.005}, {9, 0.02, 0.5, 0.1},
                                 {3, -0.1, -0.4, 0.05}, {16, 0.01, 0.99, 0.007}};

Settings settingsOf(const Process& c)
{
    Settings s = buildSettings;
    s.nz = c.nz;
    s.mu = c.mu;
    s.rho = c.rho;
    s.sigma = c.sigma;
    s.shock_discretisation = ShockDiscretisation::rouwenhorst;
    return s;
}

TEST(Rouwenhorst, MatchesTheProcessMeanVarianceAndAutocorrelation)
{
    for (const Process& c : processes) {
        SCOPED_TRACE(testing::Message() << "nz " << c.nz << " mu " << c.mu << " rho " << c.rho);
        const int n = c.nz;
        std::vector<double> Z(n), P(n * n);
        rouwenhorst(settingsOf(c), Z.data(), P.data());
        const double mean = c.mu / (1 - c.rho);
        const double variance = c.sigma * c.sigma / (1 - c.rho * c.rho);

        // Grid: evenly spaced logs over mean -+ sqrt(nz - 1) sd.
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = std::log(Z[i]);
        const double half = std::sqrt((n - 1) * variance);
        const double scale = std::fabs(mean) + half;
        EXPECT_NEAR(x[0], mean - half, 4 * eps * (1 + scale));
        EXPECT_NEAR(x[n - 1], mean + half, 4 * eps * (1 + scale));
        for (int i = 1; i < n; ++i) {
            ASSERT_LT(Z[i - 1], Z[i]) << i;
            EXPECT_NEAR(x[i] - x[i - 1], 2 * half / (n - 1), 8 * eps * (1 + scale)) << i;
        }

        // Rows: distributions.
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int j = 0; j < n; ++j) {
                ASSERT_GE(P[i * n + j], 0.0) << i << "," << j;
                sum += P[i * n + j];
            }
            EXPECT_NEAR(sum, 1.0, 2 * n * eps) << "row " << i;
        }

        // Its stationary law is binomial(nz - 1, 1/2): check pi P = pi.
        std::vector<double> pi(n);
        double binomial = 1.0;
        for (int j = 0; j < n; ++j) {
            pi[j] = binomial / std::ldexp(1.0, n - 1);
            binomial = binomial * (n - 1 - j) / (j + 1);
        }
        for (int j = 0; j < n; ++j) {
            double next = 0.0;
            for (int i = 0; i < n; ++i)
                next += pi[i] * P[i * n + j];
            EXPECT_NEAR(next, pi[j], 4 * n * eps) << "column " << j;
        }

        // Moments of log z under it: the process's mean, variance and
        // autocorrelation Cov(x_t, x_t+1)/Var(x_t) = E[(x - m)(E[x'|x] - m)]/Var.
        double m = 0.0;
        for (int i = 0; i < n; ++i)
            m += pi[i] * x[i];
        double var = 0.0, lag = 0.0;
        for (int i = 0; i < n; ++i) {
            double expected = 0.0;
            for (int j = 0; j < n; ++j)
                expected += P[i * n + j] * x[j];
            var += pi[i] * (x[i] - m) * (x[i] - m);
            lag += pi[i] * (x[i] - m) * (expected - m);
        }
        EXPECT_NEAR(m, mean, 64 * eps * scale);
        EXPECT_NEAR(var, variance, 1e-12 * variance);
        EXPECT_NEAR(lag / var, c.rho, 1e-12);
    }
}

// The choice of method through the settings: Tauchen's at its width by
// default, Rouwenhorst's when chosen, whose grid ignores the width.
TEST(ProductivityProcess, FollowsShockDiscretisationAndTauchenWidth)
{
    Settings s = buildSettings;
    std::vector<double> Z(s.nz), P(s.nz * s.nz), z(s.nz), p(s.nz * s.nz);
    productivityProcess(s, Z.data(), P.data());
    ar1(s, s.tauchen_width, z.data(), p.data());
    EXPECT_EQ(Z, z);
    EXPECT_EQ(P, p);

    s.tauchen_width = 2.0;
    productivityProcess(s, Z.data(), P.data());
    ar1(s, 2.0, z.data(), p.data());
    EXPECT_EQ(Z, z);
    EXPECT_EQ(P, p);

    s.shock_discretisation = ShockDiscretisation::rouwenhorst;
    productivityProcess(s, Z.data(), P.data());
    rouwenhorst(s, z.data(), p.data());
    EXPECT_EQ(Z, z);
    EXPECT_EQ(P, p);
    s.tauchen_width = 5.0;
    productivityProcess(s, z.data(), p.data());
    EXPECT_EQ(Z, z);
    EXPECT_EQ(P, p);
}

}  // namespace
