// The stationary distribution of a solved model on a small grid, by the
// sparse direct solve and by the lumped and plain iterations, against a dense exact solve
// of the same equations; and its invariance under one more step of the chain.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "analysis.h"
#include "globalvars.h"
#include "host.h"
#include "resources.h"

namespace {

// The solution as a pair read from disk would give it, from a host solve at
// this program's settings.
const SolutionPair& solvedPair()
{
    static const SolutionPair pair = [] {
        SolutionPair p;
        p.nk = nk;
        p.nz = nz;
        p.alpha = alpha;
        p.beta = beta;
        p.delta = delta;
        p.mu = mu;
        p.rho = rho;
        std::vector<double> V(nk * nz, 0.0), G(nk * nz, 0.0);
        SolveRequest request;
        request.returnGrids = true;
        SolveResult result;
        vfiCPU(V.data(), G.data(), &request, &result);
        EXPECT_TRUE(result.converged);
        p.K = result.K;
        p.Z = result.Z;
        p.P = result.P;
        for (double g : G)
            p.policy.push_back(static_cast<int>(g));
        return p;
    }();
    return pair;
}

struct Solved {
    Chain chain;
    RecurrentClasses classes;
    Solved()
    {
        std::string error;
        EXPECT_TRUE(makeChain(solvedPair(), chain, error)) << error;
        classes = recurrentClasses(chain, (nk / 2) * nz + 1);
    }
};

// pi (I - T) = 0 with sum(pi) = 1, dense, by full-pivoting LU: the exact
// method on the states of the class.
std::vector<double> denseStationary(const Solved& s)
{
    const long n = s.chain.states();
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n + 1, n);
    for (long from = 0; from < n; ++from) {
        A(from, from) -= 1;
        for (int l = 0; l < nz; ++l)
            A(static_cast<long>(s.chain.policy[from]) * nz + l, from) += s.chain.P[(from % nz) * nz + l];
    }
    // Only the chosen class carries mass: the others' states are pinned to 0.
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(n + 1);
    for (long t = 0; t < n; ++t)
        A(n, t) = 1;
    rhs[n] = 1;
    for (long t = 0; t < n; ++t)
        if (s.classes.classOf[t] != s.classes.chosen)
            for (long r = 0; r <= n; ++r)
                A(r, t) = r == t ? 1 : 0;
    for (long t = 0; t < n; ++t)
        if (s.classes.classOf[t] != s.classes.chosen)
            rhs[t] = 0;
    const Eigen::VectorXd x = A.colPivHouseholderQr().solve(rhs);
    return std::vector<double>(x.data(), x.data() + n);
}

double l1(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0;
    for (std::size_t s = 0; s < a.size(); ++s)
        sum += std::fabs(a[s] - b[s]);
    return sum;
}

TEST(SolvedModel, DirectAndIterativeSolvesAgreeWithTheExactOneWithinTheirBounds)
{
    const Solved s;
    ASSERT_EQ(s.classes.count, 1);
    ASSERT_TRUE(s.chain.policyMonotone);
    const std::vector<double> exact = denseStationary(s);
    // Single capital points: the lumped chain is the chain, solved by the
    // banded LU. Blocks of 4: on this coarse grid capital moves less than a
    // point a period, the shapes within blocks relax as slowly as the chain,
    // and the sweeps over productivity columns, each column solved exactly,
    // have to finish.
    const struct {
        long directLimit;
        int block;
        const char* method;
    } cases[] = {{directSolveLimit, 0, "sparse LU"},
                 {0, 1, "aggregation-disaggregation"},
                 {0, 4, "aggregation-disaggregation, then Gauss-Seidel over productivity columns"}};
    for (const auto& c : cases) {
        const StationaryDistribution d = stationaryDistribution(s.chain, s.classes, 1e-10, c.directLimit, c.block);
        EXPECT_EQ(d.method, c.method);
        ASSERT_GE(d.errorBoundL1, 0) << d.method << ": " << d.boundNote;
        EXPECT_LE(l1(d.mass, exact), d.errorBoundL1) << d.method;
        EXPECT_LE(d.errorBoundL1, 1e-10) << d.method;
        double sum = 0;
        for (double m : d.mass) {
            EXPECT_GE(m, 0);
            sum += m;
        }
        EXPECT_NEAR(sum, 1, 1e-12) << d.method;
    }
}

// The largest total-variation distance between two rows of T^m, by dense
// repeated squaring: what the coupling bound's q must bound from above.
double ergodicityCoefficient(const Chain& chain, long m)
{
    const long n = chain.states();
    Eigen::MatrixXd T = Eigen::MatrixXd::Zero(n, n);
    for (long from = 0; from < n; ++from)
        for (int l = 0; l < nz; ++l)
            T(from, static_cast<long>(chain.policy[from]) * nz + l) += chain.P[(from % nz) * nz + l];
    Eigen::MatrixXd power = Eigen::MatrixXd::Identity(n, n);
    for (; m > 0; m >>= 1) {
        if (m & 1)
            power = power * T;
        T = T * T;
    }
    double largest = 0;
    for (long a = 0; a < n; ++a)
        for (long b = a + 1; b < n; ++b)
            largest = std::fmax(largest, 0.5 * (power.row(a) - power.row(b)).lpNorm<1>());
    return largest;
}

TEST(SolvedModel, CouplingBoundsTheDistanceBetweenRowsOfTheChainsPower)
{
    const Solved s;
    // A generous tolerance takes the contraction certificate at its first
    // success; none takes the copies' gap itself.
    for (const double tolerance : {1.0, 0.0}) {
        StationaryDistribution d;
        d.residualL1 = 1e-16;
        couplingBound(s.chain, d, tolerance);
        ASSERT_GE(d.errorBoundL1, 0) << d.boundNote;
        EXPECT_EQ(d.couplingRate > 0, tolerance > 0);
        EXPECT_LE(d.couplingProbability, 0.5);
        EXPECT_LE(ergodicityCoefficient(s.chain, d.couplingSteps), d.couplingProbability)
            << "m " << d.couplingSteps << ", rate " << d.couplingRate << " after " << d.couplingPasses << " passes";
    }
}

TEST(SolvedModel, OneMoreStepChangesTheDistributionByAtMostItsTolerance)
{
    const Solved s;
    for (const long limit : {directSolveLimit, 0L}) {
        const StationaryDistribution d = stationaryDistribution(s.chain, s.classes, 1e-10, limit, 4);
        std::vector<double> next;
        pushForward(s.chain, d.mass, next);
        EXPECT_LE(l1(next, d.mass), 1e-14) << d.method;
        EXPECT_EQ(l1(next, d.mass), d.residualL1) << d.method;
    }
}

TEST(SolvedModel, MomentsMatchTheSimulatedEconomyAndTheSteadyState)
{
    const Solved s;
    const StationaryDistribution d = stationaryDistribution(s.chain, s.classes);
    const StateQuantities q = stateQuantities(solvedPair());
    const Moments m = stationaryMoments(s.chain, q, d.mass);
    // Mean capital lies near the deterministic steady state (within the grid's
    // resolution and the precautionary motive's few tenths of a percent).
    const double kStar = deterministicSteadyCapital(solvedPair());
    EXPECT_EQ(kStar, steadyCapital(std::exp(mu / (1 - rho))));
    EXPECT_NEAR(m.k.mean / kStar, 1, 0.02);
    EXPECT_NEAR(m.i.mean, delta * m.k.mean, 1e-12 * m.k.mean);
    // Consumption is the solution CSV's formula.
    for (long st = 0; st < s.chain.states(); ++st)
        ASSERT_EQ(q.c[st], resources(q.k[st], q.z[st]) - solvedPair().K[s.chain.policy[st]]);
    const GridEdges edges = gridEdges(s.chain, d.mass);
    EXPECT_TRUE(edges.negligible);
}

}  // namespace
