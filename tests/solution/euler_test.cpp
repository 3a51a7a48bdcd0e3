// Euler-equation errors of a converged solve on the small grid, and of a
// policy that is known to be wrong.
//
// The bound. The policy is restricted to the capital grid, spacing h, so the
// chosen k' can miss the unrestricted optimum by about h/2, and so can next
// period's choice. Consumption today moves one for one with k', consumption
// next period with next period's choice, so |1 - c_hat/c| is of order
// (h/2 + h/2)/c = h/c; the gross return (about 1/beta) times the slope of the
// policy (about 1) adds a few percent. The test allows twice that:
//   max over the interior of |1 - c_hat/c|  <=  2 h / c_min.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "globalvars.h"
#include "host.h"
#include "solution.h"

namespace {

struct Solved {
    std::vector<double> V, G, K, Z, P;
    double h = 0.0, cMin = 0.0;
};

const Solved& solved()
{
    static const Solved s = [] {
        Solved r;
        r.V.assign(nk * nz, 0.0);
        r.G.assign(nk * nz, 0.0);
        SolveRequest request;
        request.returnGrids = true;
        SolveResult result;
        vfiCPU(r.V.data(), r.G.data(), &request, &result);
        r.K = result.K;
        r.Z = result.Z;
        r.P = result.P;
        r.h = (r.K[nk - 1] - r.K[0]) / (nk - 1);
        r.cMin = INFINITY;
        for (int i = 0; i < nk; ++i)
            for (int j = 0; j < nz; ++j)
                r.cMin =
                    std::min(r.cMin, resources(buildSettings, r.K[i], r.Z[j]) - r.K[static_cast<int>(r.G[i * nz + j])]);
        return r;
    }();
    return s;
}

TEST(EulerErrors, ConvergedPolicyIsWithinTheGridBound)
{
    const Solved& s = solved();
    const EulerErrors e = eulerErrors(buildSettings, s.K.data(), s.Z.data(), s.P.data(), s.G.data());
    const double bound = std::log10(2.0 * s.h / s.cMin);
    // Only states whose choices sit at a grid end are left out: a handful.
    EXPECT_GE(e.interior, nk * nz - 4 * nz);
    EXPECT_LE(e.maxLog10, bound);
    EXPECT_LE(e.meanLog10, e.maxLog10);
    EXPECT_TRUE(std::isfinite(e.meanLog10));
    ASSERT_GE(e.maxCapital, 0);
    ASSERT_GE(e.maxProductivity, 0);
}

// The bound is not one that every policy meets: moving each interior choice a
// few grid points up breaks it, and the errors grow with the distance moved.
TEST(EulerErrors, ShiftedPolicyBreaksTheBound)
{
    const Solved& s = solved();
    const double bound = std::log10(2.0 * s.h / s.cMin);
    double previous = -INFINITY;
    for (int shift : {3, 6}) {
        std::vector<double> G = s.G;
        for (double& g : G)
            if (g > 0 && g + shift < nk - 1)
                g += shift;
        const EulerErrors e = eulerErrors(buildSettings, s.K.data(), s.Z.data(), s.P.data(), G.data());
        EXPECT_GT(e.maxLog10, bound) << "shift " << shift;
        EXPECT_GT(e.maxLog10, previous) << "shift " << shift;
        previous = e.maxLog10;
    }
}

}  // namespace
