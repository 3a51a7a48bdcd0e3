// Properties of the converged host solution that the model implies, checked
// without the solver's own arithmetic: a policy that is monotone in capital, a
// value that rises with capital and productivity, and Euler-equation
// residuals as small as the grid spacing allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "globalvars.h"
#include "host.h"
#include "solution.h"

namespace {

struct Solved {
    std::vector<double> K, Z, P, V, G;
    SolveResult info;
    Solved() : V(nk * nz), G(nk * nz)
    {
        SolveRequest grids;
        grids.returnGrids = true;
        vfiCPU(V.data(), G.data(), &grids, &info);
        K = info.K;
        Z = info.Z;
        P = info.P;
    }
    double resources(int k, int z) const { return Z[z] * std::pow(K[k], alpha) + (1 - delta) * K[k]; }
    int policy(int k, int z) const { return static_cast<int>(G[k * nz + z]); }
};

const Solved& solved()
{
    static const Solved s;
    return s;
}

TEST(HostSolution, Converges)
{
    EXPECT_TRUE(solved().info.converged);
    EXPECT_GT(solved().info.steps, 10);
}

TEST(HostSolution, PolicyIsMonotoneAndValueIncreasing)
{
    const Solved& s = solved();
    for (int z = 0; z < nz; ++z) {
        for (int k = 1; k < nk; ++k) {
            ASSERT_GE(s.G[k * nz + z], s.G[(k - 1) * nz + z]) << k << "," << z;
            ASSERT_GT(s.V[k * nz + z], s.V[(k - 1) * nz + z]) << k << "," << z;
        }
    }
    for (int k = 0; k < nk; ++k)
        for (int z = 1; z < nz; ++z)
            ASSERT_GT(s.V[k * nz + z], s.V[k * nz + z - 1]) << k << "," << z;
    for (double g : s.G)
        ASSERT_EQ(g, std::trunc(g));
}

// Unit-free Euler residual 1 - c_hat / c, where c_hat is the consumption that
// would satisfy the Euler equation exactly given next period's policy. A
// choice restricted to the grid is off by up to half a grid step in capital,
// so the residual is bounded by a small multiple of the spacing over consumption.
TEST(HostSolution, EulerResidualsAreWithinTheGridResolution)
{
    const Solved& s = solved();
    const double h = s.K[1] - s.K[0];
    double worst = 0.0, cmin = INFINITY;
    int interior = 0;
    for (int k = 0; k < nk; ++k) {
        for (int z = 0; z < nz; ++z) {
            const int g = s.policy(k, z);
            if (g <= 0 || g >= nk - 1)
                continue;
            bool inside = true;
            double rhs = 0.0;
            for (int zn = 0; zn < nz; ++zn) {
                const int gn = s.policy(g, zn);
                inside = inside && gn > 0 && gn < nk - 1;
                const double cn = s.resources(g, zn) - s.K[gn];
                const double returnOnCapital = alpha * s.Z[zn] * std::pow(s.K[g], alpha - 1) + 1 - delta;
                rhs += s.P[z * nz + zn] * std::pow(cn, -eta) * returnOnCapital;
            }
            if (!inside)
                continue;
            ++interior;
            const double c = s.resources(k, z) - s.K[g];
            cmin = std::min(cmin, c);
            const double residual = 1 - std::pow(beta * rhs, -1 / eta) / c;
            worst = std::max(worst, std::fabs(residual));
        }
    }
    ASSERT_GT(interior, nk * nz / 2);
    RecordProperty("max_abs_euler_residual", std::to_string(worst));
    std::printf("max |Euler residual| %.3g over %d interior states; h/c_min %.3g\n", worst, interior, h / cmin);
    EXPECT_LT(worst, 2.0 * h / cmin);

    // The accuracy report of vfi-solution finds the same states and the same
    // worst residual (its resources are rounded in another order).
    const EulerErrors e = eulerErrors(buildSettings, s.K.data(), s.Z.data(), s.P.data(), s.G.data());
    EXPECT_EQ(e.interior, interior);
    EXPECT_NEAR(e.maxLog10, std::log10(worst), 1e-9);
    EXPECT_NEAR(e.resolutionLog10, std::log10(h / cmin), 1e-9);
}

}  // namespace
