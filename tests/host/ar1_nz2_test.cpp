// With two productivity states there are no middle columns: each row is c, 1 - c.
#include <gtest/gtest.h>

#include <cmath>

#include "globalvars.h"
#include "host.h"

namespace {

TEST(Ar1TwoStates, RowsAreCAndOneMinusC)
{
    ASSERT_EQ(nz, 2);
    double Z[2], P[4];
    ar1(tauchen_width, Z, P);
    const double sd = sigma / std::sqrt(1 - rho * rho);
    EXPECT_NEAR(std::log(Z[0]), -tauchen_width * sd, 1e-15);
    EXPECT_NEAR(std::log(Z[1]), tauchen_width * sd, 1e-15);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(P[i * 2 + 1], 1.0 - P[i * 2]) << "row " << i;
        // The boundary between the two cells is the mean, 0.
        const double expected = 0.5 * std::erfc(rho * std::log(Z[i]) / sigma / std::sqrt(2.0));
        EXPECT_NEAR(P[i * 2], expected, 3e-9) << "row " << i;
    }
    EXPECT_GT(P[0], 0.5);
    EXPECT_LT(P[2], 0.5);
}

}  // namespace
