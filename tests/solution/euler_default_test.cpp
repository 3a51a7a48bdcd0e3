// Euler-equation errors of a converged solve at the configured settings (the
// defaults: nk = 2048, grid step about 0.0065, consumption from about 3.17).
// The bound and why it is what it is: see euler_test.cpp,
//   max over the interior of |1 - c_hat/c|  <=  2 h / c_min.
// Measured at the defaults: max -2.69, mean -3.58, against a bound of -2.39.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "globalvars.h"
#include "host.h"
#include "solution.h"

namespace {

TEST(EulerErrorsAtTheConfiguredSettings, ConvergedPolicyIsWithinTheGridBound)
{
    std::vector<double> V(nk * nz, 0.0), G(nk * nz, 0.0);
    SolveRequest request;
    request.returnGrids = true;
    SolveResult result;
    vfiCPU(V.data(), G.data(), &request, &result);
    ASSERT_TRUE(result.converged);
    const std::vector<double>&K = result.K, &Z = result.Z, &P = result.P;

    const double h = (K[nk - 1] - K[0]) / (nk - 1);
    double cMin = INFINITY;
    for (int i = 0; i < nk; ++i)
        for (int j = 0; j < nz; ++j)
            cMin = std::min(cMin, resources(buildSettings, K[i], Z[j]) - K[static_cast<int>(G[i * nz + j])]);
    const double bound = std::log10(2.0 * h / cMin);

    const EulerErrors e = eulerErrors(buildSettings, K.data(), Z.data(), P.data(), G.data());
    EXPECT_GE(e.interior, nk * nz - 4 * nz);
    EXPECT_LE(e.maxLog10, bound);
    // Most states sit far below the worst one: the mean stays under one grid
    // step's worth of consumption error.
    EXPECT_LE(e.meanLog10, std::log10(h / cMin));
    EXPECT_NEAR(e.resolutionLog10, std::log10(h / cMin), 1e-9);  // every state is interior
    RecordProperty("max_log10", std::to_string(e.maxLog10));
    RecordProperty("mean_log10", std::to_string(e.meanLog10));
    RecordProperty("bound_log10", std::to_string(bound));
}

}  // namespace
