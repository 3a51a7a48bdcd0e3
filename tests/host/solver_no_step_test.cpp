// With tol >= 1 no step runs: the value array receives the initial guess and
// the policy array is left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "step_fixture.h"

namespace {

TEST(VfiCPU, NoStepAtToleranceOneOrMore)
{
    ASSERT_GE(tol, 1.0);
    const int n = nk * nz;
    std::vector<double> V(n, 7.0), G(n, -3.0);
    SolveResult info;
    vfiCPU(V.data(), G.data(), nullptr, &info);
    EXPECT_EQ(info.steps, 0);
    EXPECT_EQ(info.change, 1.0);
    const StepFixture f;  // holds the initial guess in V0
    for (int s = 0; s < n; ++s) {
        ASSERT_EQ(V[s], f.V0[s]) << s;
        ASSERT_EQ(G[s], -3.0) << s;
    }
}

// The result carries the grids and the transition matrix when asked for
// them: the ones the solve used, bit for bit.
TEST(VfiCPU, HandsBackTheGridsItBuilt)
{
    const int n = nk * nz;
    std::vector<double> V(n), G(n);
    SolveRequest request;
    SolveResult result;
    vfiCPU(V.data(), G.data(), &request, &result);
    EXPECT_TRUE(result.K.empty() && result.Z.empty() && result.P.empty());
    request.returnGrids = true;
    vfiCPU(V.data(), G.data(), &request, &result);
    const StepFixture f;
    EXPECT_EQ(result.K, f.K);
    EXPECT_EQ(result.Z, f.Z);
    EXPECT_EQ(result.P, f.P);
}

}  // namespace
