#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host.h"

namespace {

double exactPhi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

TEST(Ncdf, ExactPointsCutOffsAndNonFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {
        {0.0, 0.5},  {-0.0, 0.5}, {5.2, 1.0},  {-5.2, 0.0},  {6.0, 1.0},
        {-6.0, 0.0}, {inf, 1.0},  {-inf, 0.0}, {1e300, 1.0}, {-1e300, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ncdf(c.x), c.expected) << "x = " << c.x;
    EXPECT_TRUE(std::isnan(ncdf(std::numeric_limits<double>::quiet_NaN())));
}

// Just inside the cut-offs the rule gives about 1e-7 away from 0 and 1, so the
// function jumps there; it never reaches 0 or 1 inside the band.
TEST(Ncdf, JumpsAtTheCutOffs)
{
    const double above = std::nextafter(5.2, 0.0);
    const double below = std::nextafter(-5.2, 0.0);
    EXPECT_NEAR(1.0 - ncdf(above), 1e-7, 1e-8);
    EXPECT_NEAR(ncdf(below), 1e-7, 1e-8);
    EXPECT_LT(ncdf(above), 1.0);
    EXPECT_GT(ncdf(below), 0.0);
}

// Within (-5.2, 5.2) the quadrature stays within about 2.6e-9 of the exact
// distribution function (largest near |x| = 5.03), strictly inside (0, 1).
TEST(Ncdf, AccurateInsideTheBand)
{
    double worst = 0.0;
    double worstAt = 0.0;
    for (double x = -5.2 + 1e-3; x < 5.2; x += 1e-3) {
        const double y = ncdf(x);
        ASSERT_GT(y, 0.0) << x;
        ASSERT_LT(y, 1.0) << x;
        const double err = std::fabs(y - exactPhi(x));
        if (err > worst) {
            worst = err;
            worstAt = x;
        }
    }
    EXPECT_LT(worst, 2.7e-9);
    EXPECT_GT(worst, 2.0e-9) << "the error peak of the ten-point rule has moved";
    EXPECT_NEAR(std::fabs(worstAt), 5.03, 0.05);
}

// ncdf(-x) subtracts from 0.5 the same rounded product that ncdf(x) adds, and
// the function is increasing.
TEST(Ncdf, SymmetricAndIncreasing)
{
    double previous = 0.0;
    for (double x = -5.19; x < 5.2; x += 0.01) {
        const double y = ncdf(x);
        EXPECT_GE(y, previous) << x;
        previous = y;
        const double sum = ncdf(x) + ncdf(-x);
        EXPECT_NEAR(sum, 1.0, 2 * std::numeric_limits<double>::epsilon()) << x;
        EXPECT_EQ(ncdf(x) - 0.5 > 0, x > 0) << x;
    }
}

}  // namespace
