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

// The grids and the transition matrix go to the caller when asked for, each
// on its own: the ones the solve used, bit for bit.
TEST(VfiCPU, HandsBackTheGridsItBuilt)
{
    const int n = nk * nz;
    std::vector<double> V(n), G(n), K(nk, NAN), Z(nz, NAN), P(nz * nz, NAN);
    SolveRequest request;
    request.Z = Z.data();
    vfiCPU(V.data(), G.data(), &request, nullptr);
    const StepFixture f;
    EXPECT_EQ(Z, f.Z);
    EXPECT_TRUE(std::isnan(K[0]) && std::isnan(P[0]));
    request.K = K.data();
    request.P = P.data();
    vfiCPU(V.data(), G.data(), &request, nullptr);
    EXPECT_EQ(K, f.K);
    EXPECT_EQ(P, f.P);
}

}  // namespace
