// A warm device solve is reported converged only where one step with the
// full search from its values changes them by at most tol. Built with a
// convex utility (eta -1, which the settings refuse under bisection), where
// the walks settle on other peaks than bisection finds and the warm solve met
// tol on a value function the full search does not stop at.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "globalvars.h"
#include "host.h"
#include "vfiGPU.h"

namespace {

TEST(VfiGPUWarmCheck, AWarmSolveTheFullSearchDoesNotBearOutHasNotConverged)
{
    ASSERT_LT(eta, 0.0);
    std::vector<double> V(nk * nz), G(nk * nz);
    SolveResult info;
    ASSERT_EQ(vfiGPU(V.data(), G.data(), nullptr, &info), 0);
    EXPECT_LE(std::fabs(info.change), tol) << "the warm steps met tol";
    EXPECT_LT(info.steps, maxsteps);
    EXPECT_TRUE(info.fullSearchDisagrees);
    EXPECT_GT(std::fabs(info.fullSearchChange), tol);
    EXPECT_FALSE(info.converged);
    EXPECT_FALSE(info.stepCapReached);
    EXPECT_NE(fullSearchDisagreement(info, tol).find("other peaks than bisection finds"), std::string::npos);
}

}  // namespace
