// The stationary distribution of a solved model on a small grid, by the
// sparse direct solve and by the lumped and plain iterations, against a dense exact solve
// of the same equations; and its invariance under one more step of the chain.
#include <gtest/gtest.h>

#include <omp.h>

#include <Eigen/Dense>
#include <algorithm>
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
    // have to finish. A tolerance below what rounding allows leaves the
    // power iteration to try last; the bound then states what was reached.
    const struct {
        long directLimit;
        int block;
        double tolerance;
        const char* method;
    } cases[] = {
        {directSolveLimit, 0, 1e-10, "sparse LU"},
        {0, 1, 1e-10, "aggregation-disaggregation"},
        {0, 4, 1e-10, "aggregation-disaggregation, then Gauss-Seidel over productivity columns"},
        {0, 4, 1e-20, "aggregation-disaggregation, then Gauss-Seidel over productivity columns, then power iteration"}};
    for (const auto& c : cases) {
        const StationaryDistribution d =
            stationaryDistribution(s.chain, s.classes, c.tolerance, c.directLimit, c.block);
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
        ASSERT_EQ(q.c[st], resources(buildSettings, q.k[st], q.z[st]) - solvedPair().K[s.chain.policy[st]]);
    const GridEdges edges = gridEdges(s.chain, d.mass);
    EXPECT_TRUE(edges.negligible);
}

// A chain as a solved model's on a fine grid, too large for a dense solve:
// capital by a savings rule (the grid point nearest (1 - delta) k + s z k^alpha),
// which drifts a few points a period, productivity changing seldom.
SolutionPair savingsRulePair(int gridPoints)
{
    SolutionPair pair;
    pair.nk = gridPoints;
    pair.nz = nz;
    pair.alpha = alpha;
    pair.delta = delta;
    pair.Z.resize(nz);
    pair.P.resize(static_cast<std::size_t>(nz) * nz);
    ar1(3.0, pair.Z.data(), pair.P.data());
    const double low = steadyCapital(pair.Z.front()) * 0.95, high = steadyCapital(pair.Z.back()) * 1.05;
    const double h = (high - low) / (gridPoints - 1);
    for (int i = 0; i < gridPoints; ++i)
        pair.K.push_back(i * h + low);
    const double saving = delta * std::pow(steadyCapital(1.0), 1 - alpha);
    for (int i = 0; i < gridPoints; ++i)
        for (int j = 0; j < nz; ++j) {
            const double next = (1 - delta) * pair.K[i] + saving * pair.Z[j] * std::pow(pair.K[i], alpha);
            pair.policy.push_back(static_cast<int>(std::clamp(std::lround((next - low) / h), 0L, gridPoints - 1L)));
        }
    return pair;
}

// 131072 states: the lumped solves stop short and the column sweeps finish;
// every pass runs on several threads.
TEST(FineGrid, ColumnSweepsAgreeWithTheDirectSolveAndNoFigureDependsOnTheThreads)
{
    const SolutionPair pair = savingsRulePair(131072 / nz);
    Chain chain;
    std::string error;
    ASSERT_TRUE(makeChain(pair, chain, error)) << error;
    ASSERT_GE(chain.states(), 2 * parallelStates);
    const RecurrentClasses classes = recurrentClasses(chain, chain.states() / 2);
    const StateQuantities q = stateQuantities(pair);
    // Few threads: idle ones spin between the short passes on a loaded machine.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(3);
    const StationaryDistribution direct = stationaryDistribution(chain, classes);
    ASSERT_EQ(direct.method, "sparse LU");
    std::vector<StationaryDistribution> swept;
    std::vector<ImpulseResponse> irfs;
    for (const int t : {1, 3}) {
        omp_set_num_threads(t);
        swept.push_back(stationaryDistribution(chain, classes, 1e-10, 0));
        irfs.push_back(impulseResponse(chain, q, swept.back().mass, stationaryMoments(chain, q, swept.back().mass),
                                       Shock::up, 20));
    }
    omp_set_num_threads(threads);
    const StationaryDistribution& d = swept[0];
    EXPECT_EQ(d.method, "aggregation-disaggregation, then Gauss-Seidel over productivity columns");
    ASSERT_GE(d.errorBoundL1, 0) << d.boundNote;
    EXPECT_LE(d.errorBoundL1, 1e-10);
    ASSERT_GE(direct.errorBoundL1, 0) << direct.boundNote;
    EXPECT_LE(l1(d.mass, direct.mass), d.errorBoundL1 + direct.errorBoundL1);
    EXPECT_EQ(swept[1].mass, d.mass);
    EXPECT_EQ(swept[1].residualL1, d.residualL1);
    for (const auto member :
         {&ImpulseResponse::k, &ImpulseResponse::y, &ImpulseResponse::c, &ImpulseResponse::i, &ImpulseResponse::z})
        EXPECT_EQ(irfs[1].*member, irfs[0].*member);
    // The responses are the expectations of the carried distribution.
    std::vector<double> x(chain.states(), 0.0);
    for (long s = 0; s < chain.states(); ++s)
        x[s % nz + 1 < static_cast<long>(nz) ? s + 1 : s] += d.mass[s];
    double k = 0;
    for (long s = 0; s < chain.states(); ++s)
        k += x[s] * q.k[s];
    const Moments m = stationaryMoments(chain, q, d.mass);
    EXPECT_NEAR(irfs[0].k[0], 100 * (k / m.k.mean - 1), 1e-9);
}

}  // namespace
