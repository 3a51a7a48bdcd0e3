// The set-up kernels and the Bellman step kernel against their host twins at
// the configured settings, with each twin given the same inputs (device
// results copied back). The twins differ only in rounding where the kernels
// fuse products or use the device's math, so they agree to a few units in
// the last place; where nothing is rounded they agree exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../common/host_step.h"
#include "deviceTest.h"
#include "host.h"
#include "ncdf.cuh"

namespace {

using devicetest::DeviceArray;
using devicetest::DeviceModel;
using devicetest::maxUlps;
using devicetest::ulps;

constexpr double eps = std::numeric_limits<double>::epsilon();

TEST(DeviceNcdf, AgreesWithTheHostFormUpToRounding)
{
    std::vector<double> xs;
    for (int k = -6 * 256; k <= 6 * 256; ++k)
        xs.push_back(k / 256.0 + 1.0 / 4096.0);
    for (double edge : {5.2, -5.2})
        xs.push_back(std::nextafter(edge, 0.0));
    double worst = 0.0;
    for (double x : xs) {
        // Both are 0.5 plus or minus a rounded product: compare on the scale of 0.5.
        const double d = std::fabs(gpu::ncdf(x) - ::ncdf(x));
        worst = std::max(worst, d / (eps / 2));
        ASSERT_LE(d, 4 * eps / 2) << "x " << x;
    }
    RecordProperty("worst_half_ulps", std::to_string(worst));
}

TEST(DeviceNcdf, ExactAtZeroTheCutOffsAndNonFiniteArguments)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x, expected;
    } cases[] = {{0.0, 0.5}, {-0.0, 0.5}, {5.2, 1.0}, {-5.2, 0.0}, {6.0, 1.0}, {-6.0, 0.0}, {inf, 1.0}, {-inf, 0.0}};
    for (const auto& c : cases)
        EXPECT_EQ(gpu::ncdf(c.x), c.expected) << "x " << c.x;
    EXPECT_TRUE(std::isnan(gpu::ncdf(std::nan(""))));
    // Just inside the cut-offs the rule is about 1e-7 short of the limit.
    EXPECT_NEAR(gpu::ncdf(std::nextafter(5.2, 0.0)), 1.0, 2e-7);
    EXPECT_LT(gpu::ncdf(std::nextafter(5.2, 0.0)), 1.0);
    EXPECT_GT(gpu::ncdf(std::nextafter(-5.2, 0.0)), 0.0);
}

TEST(DeviceAr1, AgreesWithTheHostFormAndHasTheSameZeros)
{
    const DeviceModel d;
    std::vector<double> Z(nz), P(nz * nz);
    ::ar1(tauchen_width, Z.data(), P.data());
    const std::vector<double> dZ = d.Z.host(), dP = d.P.host();

    EXPECT_LE(maxUlps(dZ, Z), 4.0);
    for (int i = 0; i < nz; ++i) {
        double sum = 0.0;
        for (int j = 0; j < nz; ++j) {
            const int e = i * nz + j;
            EXPECT_LE(std::fabs(dP[e] - P[e]), 4 * eps) << "P[" << i << "][" << j << "]";
            // The remainder at the end of row 0 is a rounding residue of either sign.
            if (!(i == 0 && j == nz - 1)) {
                EXPECT_EQ(dP[e] == 0.0, P[e] == 0.0) << "P[" << i << "][" << j << "] " << dP[e] << " vs " << P[e];
            }
            sum += dP[e];
        }
        EXPECT_NEAR(sum, 1.0, 4 * eps) << "row " << i;
    }
}

// Two states: no middle columns, every row is c, 1 - c; the levels are
// symmetric about 1.
TEST(DeviceAr1, TwoStatesGiveRowsOfCAndOneMinusC)
{
    DeviceArray Z(2), P(4);
    const gpu::LaunchShape shape = gpu::productivityShape(2);
    gpu::launch("ar1", gpu::ar1, shape.grid, shape.block, 2, tauchen_width, mu, sigma, rho, Z.p, P.p);
    const std::vector<double> p = P.host(), z = Z.host();
    EXPECT_NEAR(z[0] * z[1], 1.0, 4 * eps);
    EXPECT_LT(z[0], z[1]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(p[2 * i], 0.0);
        EXPECT_LE(p[2 * i], 1.0);
        EXPECT_EQ(p[2 * i + 1], 1.0 - p[2 * i]) << "row " << i;
    }
    EXPECT_GT(p[0], p[2]) << "the low state is more likely to stay low";
}

// Rouwenhorst's matrix is formed by the same roundings on both sides, so P
// agrees to the last bit; the levels differ by the device's exp only.
TEST(DeviceRouwenhorst, AgreesWithTheHostFormExactlyInP)
{
    const struct {
        int nz;
        double mu, rho, sigma;
    } cases[] = {{2, 0.0, 0.95, 0.005}, {3, 0.0, 0.95, 0.005},  {4, 0.0, 0.95, 0.005},
                 {9, 0.0, 0.95, 0.005}, {16, 0.0, 0.95, 0.005}, {7, 0.02, -0.4, 0.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "nz " << c.nz << " rho " << c.rho);
        Settings s = buildSettings;
        s.nz = c.nz;
        s.mu = c.mu;
        s.rho = c.rho;
        s.sigma = c.sigma;
        s.shock_discretisation = ShockDiscretisation::rouwenhorst;
        std::vector<double> Z(c.nz), P(c.nz * c.nz);
        ::rouwenhorst(s, Z.data(), P.data());

        DeviceArray dZ(c.nz), dP(c.nz * c.nz), scratch(c.nz * c.nz);
        dP.fill(NAN);
        scratch.fill(NAN);
        const gpu::LaunchShape shape = gpu::productivityShape(c.nz);
        gpu::launch("rouwenhorst", gpu::rouwenhorst, shape.grid, shape.block, c.nz, c.mu, c.sigma, c.rho, dZ.p, dP.p,
                    scratch.p);
        EXPECT_EQ(dP.host(), P);
        EXPECT_LE(maxUlps(dZ.host(), Z), 4.0);
    }
}

TEST(DeviceKGrid, AgreesWithTheHostFormAndStartsExactlyAtTheLowerBound)
{
    const DeviceModel d;
    const std::vector<double> Z = d.Z.host(), dK = d.K.host();
    std::vector<double> K(nk);
    ::kGrid(Z.data(), K.data());
    EXPECT_LE(maxUlps(dK, K), 4.0);
    // The first point adds 0*h to the lower bound.
    EXPECT_EQ(dK[0], gpu::steadyCapital(Z[0], beta, alpha, delta) * 0.95);
    for (int i = 1; i < nk; ++i)
        ASSERT_GT(dK[i], dK[i - 1]) << i;
}

TEST(DeviceVfInit, AgreesWithTheHostFormAndRepeatsOneRowPerCapitalIndex)
{
    const DeviceModel d;
    const std::vector<double> Z = d.Z.host(), dV = d.V0.host();
    std::vector<double> V(nk * nz);
    ::vfInit(Z.data(), V.data());
    EXPECT_LE(maxUlps(dV, V), 4.0);
    for (int i = 1; i < nk; ++i)
        for (int j = 0; j < nz; ++j)
            ASSERT_EQ(dV[i * nz + j], dV[j]) << i << "," << j;
    for (int j = 1; j < nz; ++j)
        EXPECT_NE(dV[j], dV[j - 1]);
}

// Bellman step values: the resources w (about 57 at the defaults) are a
// fused sum on the device and a rounded one on the host, and consumption
// w - K[g] (about 3.5) keeps only the low bits of w, so one unit in the last
// place of w is up to 16 of consumption and of its utility.
constexpr double stepUlps = 16.0;

// The host Bellman step on copies of the device's arrays.
struct HostStep {
    std::vector<double> K, Z, P, V0, V, G;
    HostStep(const DeviceModel& d, const DeviceArray& from, const std::vector<double>& policy)
        : K(d.K.host()), Z(d.Z.host()), P(d.P.host()), V0(from.host()), V(nk * nz, NAN), G(policy)
    {
    }
    void step(bool evaluatePolicy)
    {
        hostStep(evaluatePolicy, K.data(), Z.data(), P.data(), V0.data(), V.data(), G.data());
    }
};

// Both steps maximise over the same affordable bracket with the same
// maximiser; the kernel searches it from 0 rather than from the neighbour's
// choice, which with these single-peaked objectives finds the same choice.
// Compared on the first step and on a step from the value function that 20
// device steps reach.
TEST(DeviceVfStep, MaximisationAgreesWithTheHostStep)
{
    const DeviceModel d;
    DeviceArray A(nk * nz), B(nk * nz), G(nk * nz);
    d.step(maxtype, false, d.V0, A, G);
    {
        HostStep h(d, d.V0, std::vector<double>(nk * nz, NAN));
        h.step(false);
        EXPECT_LE(maxUlps(A.host(), h.V), stepUlps) << "first step";
        EXPECT_EQ(G.host(), h.G) << "first step";
    }
    for (int k = 0; k < 10; ++k) {
        d.step(maxtype, false, A, B, G);
        d.step(maxtype, false, B, A, G);
    }
    d.step(maxtype, false, A, B, G);
    HostStep h(d, A, std::vector<double>(nk * nz, NAN));
    h.step(false);
    EXPECT_LE(maxUlps(B.host(), h.V), stepUlps) << "step 22";
    EXPECT_EQ(G.host(), h.G) << "step 22";
}

TEST(DeviceVfStep, PolicyEvaluationAgreesWithTheHostStepAndLeavesGAlone)
{
    const DeviceModel d;
    DeviceArray V(nk * nz), G(nk * nz), W(nk * nz);
    d.step(maxtype, false, d.V0, V, G);
    const std::vector<double> policy = G.host();
    for (char kind : {'b', 'g', 'x'}) {  // the maximiser plays no part
        W.fill(NAN);
        d.step(kind, true, V, W, G);
        EXPECT_EQ(G.host(), policy) << "maxtype " << kind;
        HostStep h(d, V, policy);
        h.step(true);
        EXPECT_LE(maxUlps(W.host(), h.V), stepUlps) << "maxtype " << kind;
    }
}

TEST(DeviceVfStep, GridAndBinarySearchFindTheSameChoices)
{
    const DeviceModel d;
    DeviceArray Vb(nk * nz), Gb(nk * nz), Vg(nk * nz), Gg(nk * nz);
    d.step('b', false, d.V0, Vb, Gb);
    d.step('g', false, d.V0, Vg, Gg);
    EXPECT_EQ(Gb.host(), Gg.host());
    EXPECT_EQ(Vb.host(), Vg.host());
}

TEST(DeviceVfStep, AnotherMaxtypeWritesNothingInMaximisation)
{
    const DeviceModel d;
    DeviceArray V(nk * nz), G(nk * nz);
    V.fill(-7.0);
    G.fill(-3.0);
    d.step('x', false, d.V0, V, G);
    EXPECT_EQ(V.host(), std::vector<double>(nk * nz, -7.0));
    EXPECT_EQ(G.host(), std::vector<double>(nk * nz, -3.0));
}

// With productivity levels near zero the resources of the lowest capital
// points fall below K[0]: those states get -infinity and choice 0, on the
// device as on the host, and evaluating that choice again gives -infinity.
TEST(DeviceVfStep, StatesThatCannotAffordTheGridGetMinusInfinity)
{
    const DeviceModel d;
    DeviceArray lowZ(nz), lowP(nz * nz), V(nk * nz), G(nk * nz), W(nk * nz);
    const gpu::LaunchShape shape = gpu::productivityShape(nz);
    gpu::launch("ar1", gpu::ar1, shape.grid, shape.block, nz, tauchen_width, -20.0, sigma, rho, lowZ.p, lowP.p);
    d.step(maxtype, false, d.V0, V, G, &lowZ);
    const std::vector<double> dV = V.host(), dG = G.host(), K = d.K.host(), Z = lowZ.host();
    int empty = 0;
    for (int i = 0; i < nk; ++i)
        for (int j = 0; j < nz; ++j) {
            const int s = i * nz + j;
            const double w = std::fma(K[i], 1.0 - delta, Z[j] * std::pow(K[i], alpha));
            if (w < K[0]) {
                ++empty;
                ASSERT_EQ(dV[s], -INFINITY) << s;
                ASSERT_EQ(dG[s], 0.0) << s;
            } else {
                ASSERT_TRUE(std::isfinite(dV[s])) << s;
            }
        }
    EXPECT_GT(empty, 0);
    EXPECT_LT(empty, nk * nz);

    HostStep h(d, d.V0, std::vector<double>(nk * nz, NAN));
    h.Z = Z;
    h.step(false);
    EXPECT_EQ(dG, h.G);
    EXPECT_LE(maxUlps(dV, h.V), stepUlps);

    d.step(maxtype, true, V, W, G, &lowZ);
    const std::vector<double> dW = W.host();
    for (int s = 0; s < nk * nz; ++s) {
        if (dV[s] == -INFINITY) {
            ASSERT_EQ(dW[s], -INFINITY) << s;
        }
    }
}

}  // namespace
