// The stationary distribution of the chain's chosen recurrent class: a sparse
// direct solve with one state pinned where its factor is small, otherwise
// aggregation-disaggregation over blocks of capital (Gauss-Seidel sweeps over
// the productivity columns where that stops short, and a plain power
// iteration where those do too), all with an a-posteriori error bound.
//
// The bound. For an approximation x with residual r = xT - x,
// x - pi = -sum_{l>=0} r T^l, and ||r T^l||_1 <= ||r||_1 (T is stochastic),
// ||v T^m||_1 <= d(T^m) ||v||_1 for v summing to 0, with d the ergodicity
// coefficient (the largest total-variation distance between two rows). So
// ||x - pi||_1 <= m ||r||_1 / (1 - d(T^m)). When the policy is nondecreasing in
// k and in z and P's rows are stochastically increasing, two copies of the
// chain driven by the same uniforms (inverse-CDF draws of z') stay ordered,
// and every start lies between the lowest state and the highest: two rows of
// T^m differ by at most the probability that the copies started there have
// not met, which is at most E[i_top - i_bottom] + E[j_top - j_bottom] after m
// steps (a nonnegative integer is nonzero with at most its mean). Those two
// means are each copy's own expectations, which one backward recursion gives
// (couplingBound). When P's rows are stochastically increasing only up to rounding, the
// chain with the nearest such matrix (rows within e of P's in total
// variation) couples, and d(T^m) grows by at most 2 m e (1 + nk + nz) over
// what T's own means give.
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis.h"

static double l1Difference(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0;
    for (std::size_t s = 0; s < a.size(); ++s)
        sum += std::fabs(a[s] - b[s]);
    return sum;
}

// Clears rounding-level negative masses and scales to a sum of 1.
static void normalise(std::vector<double>& mass)
{
    double sum = 0;
    for (double& m : mass) {
        if (m < 0)
            m = 0;
        sum += m;
    }
    for (double& m : mass)
        m /= sum;
}

// Steps of the power iteration between attempts to remove its slowest mode.
constexpr std::size_t extrapolationPeriod = 50;

// The plain iteration x <- xT from x until the residual is at most target or
// stops falling; leaves x normalised and result's residual its own.
static void powerIteration(const Chain& chain, std::vector<double>& x, double target, StationaryDistribution& result)
{
    const long n = chain.states();
    std::vector<double> next;
    const int maxIterations = 1000000;
    double best = INFINITY;
    int stalled = 0;
    std::vector<double> residuals;
    result.method += result.method.empty() ? "power iteration" : ", then power iteration";
    for (int step = 1; step <= maxIterations; ++step) {
        pushForward(chain, x, next);
        const double residual = l1Difference(next, x);
        x.swap(next);
        ++result.iterations;
        residuals.push_back(residual);
        if (residual <= target)
            break;
        // Once one slow mode is all that is left, x_n - pi = r_n / (lambda - 1)
        // with r_n = x_n+1 - x_n: the step removes it. Its size is only
        // estimated; the bound is computed from the residual at the end.
        const std::size_t done = residuals.size();
        if (done >= 20 && done % extrapolationPeriod == 0) {
            const double lambda = residuals[done - 1] / residuals[done - 2];
            const double lambda10 = std::pow(residuals[done - 1] / residuals[done - 11], 0.1);
            if (lambda > 0 && lambda < 1 && std::fabs(lambda - lambda10) < 1e-4) {
                // Kept only where it lowers the residual: the estimate of
                // lambda can be off when two modes are still alike.
                const double factor = lambda / (1 - lambda);
                std::vector<double> extrapolated(n), pushed;
                for (long s = 0; s < n; ++s)
                    extrapolated[s] = x[s] + factor * (x[s] - next[s]);
                pushForward(chain, extrapolated, pushed);
                if (l1Difference(pushed, extrapolated) < residual)
                    x.swap(extrapolated);
            }
        }
        if (residual < best) {
            best = residual;
            stalled = 0;
        } else if (++stalled > 1000) {
            break;
        }
    }
    normalise(x);
    pushForward(chain, x, next);
    result.residualL1 = l1Difference(next, x);
}

// A x = rhs by sparse LU with the columns in the given ordering.
template <class Ordering>
static bool luSolve(const Eigen::SparseMatrix<double>& A, const Eigen::VectorXd& rhs, Eigen::VectorXd& x)
{
    Eigen::SparseLU<Eigen::SparseMatrix<double>, Ordering> lu;
    lu.compute(A);
    if (lu.info() != Eigen::Success)
        return false;
    x = lu.solve(rhs);
    return lu.info() == Eigen::Success;
}

// The stationary distribution, up to scale, of an irreducible chain on m
// states given by its transitions (from, to, probability; repeats are
// summed): x_pinned = 1 and that state's equation dropped. The rest is
// I - C' without the pinned row and column, whose columns are diagonally
// dominant, so the elimination keeps the diagonal pivots and the band of a
// chain that moves a few states at a time (a row of ones would fill it).
// Pinning a state of large mass keeps the others' values near 1 or below.
static bool solveBandedChain(int m, int pinned, const std::vector<Eigen::Triplet<double>>& transitions,
                             Eigen::VectorXd& x)
{
    const auto unknown = [pinned](int a) { return a < pinned ? a : a - 1; };
    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(transitions.size() + static_cast<std::size_t>(m));
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(m - 1);
    for (const Eigen::Triplet<double>& t : transitions) {
        const int from = t.row(), to = t.col();
        if (to == pinned)
            continue;
        if (from == pinned)
            rhs[unknown(to)] += t.value();
        else
            entries.emplace_back(unknown(to), unknown(from), -t.value());
    }
    for (int a = 0; a + 1 < m; ++a)
        entries.emplace_back(a, a, 1.0);
    Eigen::SparseMatrix<double> A(m - 1, m - 1);
    A.setFromTriplets(entries.begin(), entries.end());
    A.makeCompressed();
    Eigen::VectorXd rest;
    if (!luSolve<Eigen::NaturalOrdering<int>>(A, rhs, rest))
        return false;
    x.resize(m);
    for (int a = 0; a < m; ++a)
        x[a] = a == pinned ? 1.0 : rest[unknown(a)];
    return true;
}

// The largest envelope (below) of the direct solve's matrix: its factor's
// entries at most, and what sets its time and memory (up to about 5 s and
// 600 MB); beyond it the aggregation is used. Reordering to reduce the fill
// does worse than the states' own order on these chains.
constexpr double directFactorEntries = 1e8;

// The bytes an entry of the direct solve's factor is taken to need.
constexpr std::size_t factorEntryBytes = 16;

// Beyond this, the pinned state's mass is so much smaller than another's
// that the solve is redone pinned at the largest.
constexpr double pinnedRatioLimit = 1e100;

// The distribution of the chosen class by one sparse LU, when its factor is
// small enough (false otherwise, or when the solve fails).
static bool directSolve(const Chain& chain, const RecurrentClasses& classes, std::vector<double>& mass)
{
    const long n = chain.states();
    const int nz = chain.nz;
    std::vector<long> members;
    std::vector<int> local(n, -1);
    for (long s = 0; s < n; ++s)
        if (classes.classOf[s] == classes.chosen) {
            local[s] = static_cast<int>(members.size());
            members.push_back(s);
        }
    const int m = static_cast<int>(members.size());
    if (m == 1) {  // an absorbing state
        mass.assign(n, 0.0);
        mass[members[0]] = 1;
        return true;
    }
    // Each state's next states in the class, by local index.
    const auto eachTransition = [&](auto visit) {
        for (int a = 0; a < m; ++a) {
            const long s = members[a];
            const int j = static_cast<int>(s % nz);
            for (int r = chain.rowStart[j]; r < chain.rowStart[j + 1]; ++r) {
                const int b = local[static_cast<long>(chain.policy[s]) * nz + chain.rowColumn[r]];
                if (b >= 0)
                    visit(a, b, chain.rowValue[r]);
            }
        }
    };
    // The factor of the pinned system (the class's states in their order, no
    // pivoting away from the diagonal) stays within the matrix's envelope:
    // in each column from the first row with an entry, in each row from the
    // first column with one. It is measured before anything is built.
    {
        std::vector<int> firstRow(m), firstColumn(m);
        for (int a = 0; a < m; ++a)
            firstRow[a] = firstColumn[a] = a;
        eachTransition([&](int a, int b, double) {
            firstRow[a] = std::min(firstRow[a], b);
            firstColumn[b] = std::min(firstColumn[b], a);
        });
        double envelope = 0;
        for (int a = 0; a < m; ++a)
            envelope += (a - firstRow[a]) + (a - firstColumn[a]);
        if (envelope > directFactorEntries)
            return false;
        // Eigen's SparseLU does not recover when an allocation fails as its
        // factor grows, so the factor's room (a value and an index or two an
        // entry) is asked for first; without it the aggregation, which needs
        // a few vectors, is used.
        void* volatile room = std::malloc(static_cast<std::size_t>(envelope) * factorEntryBytes);
        const bool roomy = room != nullptr;
        std::free(room);
        if (!roomy)
            return false;
    }
    std::vector<Eigen::Triplet<double>> transitions;
    transitions.reserve(static_cast<std::size_t>(m) * nz);
    eachTransition([&](int a, int b, double p) { transitions.emplace_back(a, b, p); });
    // The class's middle state is pinned first: a state of the class's bulk
    // unless the mass piles up at one end.
    Eigen::VectorXd x;
    if (!solveBandedChain(m, m / 2, transitions, x))
        return false;
    Eigen::Index largest = 0;
    if (!(x.maxCoeff(&largest) <= pinnedRatioLimit) && !solveBandedChain(m, static_cast<int>(largest), transitions, x))
        return false;
    if (!x.allFinite())
        return false;
    mass.assign(n, 0.0);
    for (int a = 0; a < m; ++a)
        mass[members[a]] = x[a];
    normalise(mass);
    return true;
}

// The states of the class, lumped into blocks of consecutive capital points
// at one productivity: the coarse chain of an aggregation-disaggregation step.
struct Aggregation {
    int block = 1;            // capital points per block
    int coarseStates = 0;     // blocks holding a state of the class
    std::vector<int> coarse;  // per (block, z): its coarse state, or -1
    std::vector<int> states;  // per coarse state: how many states of the class it holds
};

static Aggregation aggregation(const Chain& chain, const RecurrentClasses& classes, int block)
{
    Aggregation a;
    a.block = block;
    const int nz = chain.nz;
    const int blocks = (chain.nk + block - 1) / block;
    a.coarse.assign(static_cast<std::size_t>(blocks) * nz, -1);
    for (long s = 0; s < chain.states(); ++s)
        if (classes.classOf[s] == classes.chosen) {
            int& c = a.coarse[(s / nz) / block * nz + s % nz];
            if (c < 0) {
                c = a.coarseStates++;
                a.states.push_back(0);
            }
            ++a.states[c];
        }
    return a;
}

// One aggregation-disaggregation step: the chain lumped by blocks, each
// block's states weighted by their share of its mass in x, is solved exactly,
// and each block's mass in x is scaled to the solution's. At pi the lumped
// chain's solution is pi's own block masses, so pi is a fixed point; what
// error remains is in the shapes within blocks, which the chain's own steps
// smooth out quickly, while the lumped solve removes the slow movement across
// blocks that a plain iteration needs thousands of steps for.
static bool aggregationStep(const Chain& chain, const RecurrentClasses& classes, const Aggregation& a,
                            std::vector<double>& x)
{
    const int nz = chain.nz, nk = chain.nk;
    const int blocks = (nk + a.block - 1) / a.block;
    std::vector<double> blockMass(a.coarseStates, 0.0);
    for (long s = 0; s < chain.states(); ++s)
        if (classes.classOf[s] == classes.chosen)
            blockMass[a.coarse[(s / nz) / a.block * nz + s % nz]] += x[s];
    const auto weight = [&](long s, int c) { return blockMass[c] > 0 ? x[s] / blockMass[c] : 1.0 / a.states[c]; };
    // Per coarse state, the weight that moves to each block of next capital.
    std::vector<Eigen::Triplet<double>> transitions;
    std::vector<std::pair<int, double>> toBlocks;
    for (int b = 0; b < blocks; ++b)
        for (int j = 0; j < nz; ++j) {
            const int c = a.coarse[static_cast<long>(b) * nz + j];
            if (c < 0)
                continue;
            toBlocks.clear();
            for (int i = b * a.block; i < std::min(nk, (b + 1) * a.block); ++i) {
                const long s = static_cast<long>(i) * nz + j;
                if (classes.classOf[s] != classes.chosen)
                    continue;
                const double w = weight(s, c);
                const int to = chain.policy[s] / a.block;
                auto it = std::find_if(toBlocks.begin(), toBlocks.end(), [to](const auto& e) { return e.first == to; });
                if (it == toBlocks.end())
                    toBlocks.emplace_back(to, w);
                else
                    it->second += w;
            }
            for (const auto& [to, w] : toBlocks)
                for (int r = chain.rowStart[j]; r < chain.rowStart[j + 1]; ++r)
                    transitions.emplace_back(c, a.coarse[static_cast<long>(to) * nz + chain.rowColumn[r]],
                                             w * chain.rowValue[r]);
        }
    const int pinned = static_cast<int>(std::max_element(blockMass.begin(), blockMass.end()) - blockMass.begin());
    Eigen::VectorXd coarse;
    if (!solveBandedChain(a.coarseStates, pinned, transitions, coarse))
        return false;
    for (long s = 0; s < chain.states(); ++s)
        if (classes.classOf[s] == classes.chosen) {
            const int c = a.coarse[(s / nz) / a.block * nz + s % nz];
            x[s] = weight(s, c) * std::fmax(coarse[c], 0.0);
        }
    normalise(x);
    return true;
}

// Aggregation-disaggregation steps and column sweeps at most, and the steps
// without a tenth's fall of the residual after which it has reached its floor.
constexpr int maxAggregationSteps = 200, maxColumnSweeps = 200, iterationPatience = 3;

namespace {

// The iterate of lowest residual so far, for a loop that runs until its
// residual stops falling.
class BestIterate {
public:
    explicit BestIterate(const std::vector<double>& start) : x_(start) {}

    // Keeps x when its residual is the lowest yet. True once iterationPatience
    // iterates in a row have not cut the lowest residual by a tenth.
    bool stalled(double residual, const std::vector<double>& x)
    {
        if (residual < residual_) {
            sinceFall_ = residual < 0.9 * residual_ ? 0 : sinceFall_ + 1;
            residual_ = residual;
            x_ = x;
        } else {
            ++sinceFall_;
        }
        return sinceFall_ >= iterationPatience;
    }

    // Leaves x the kept iterate.
    void restore(std::vector<double>& x) { x.swap(x_); }

private:
    std::vector<double> x_;
    double residual_ = INFINITY;
    int sinceFall_ = 0;
};

}  // namespace

// The productivity chain's own stationary distribution on the columns that
// hold the class: the class's mass at each productivity, whatever its
// distribution over capital, since z moves by P alone (the class's columns
// are closed under P). False where the solve fails.
static bool columnMasses(const Chain& chain, const RecurrentClasses& classes, std::vector<double>& masses)
{
    const int nz = chain.nz;
    std::vector<int> local(nz, -1), members;
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < chain.nk; ++i)
            if (classes.classOf[static_cast<long>(i) * nz + j] == classes.chosen) {
                local[j] = static_cast<int>(members.size());
                members.push_back(j);
                break;
            }
    const int m = static_cast<int>(members.size());
    masses.assign(nz, 0.0);
    if (m == 0)
        return false;
    if (m == 1) {
        masses[members[0]] = 1;
        return true;
    }
    std::vector<Eigen::Triplet<double>> transitions;
    for (int a = 0; a < m; ++a)
        for (int r = chain.rowStart[members[a]]; r < chain.rowStart[members[a] + 1]; ++r)
            if (local[chain.rowColumn[r]] >= 0)
                transitions.emplace_back(a, local[chain.rowColumn[r]], chain.rowValue[r]);
    Eigen::VectorXd solved;
    if (!solveBandedChain(m, m / 2, transitions, solved) || !solved.allFinite())
        return false;
    const double sum = solved.sum();
    for (int a = 0; a < m; ++a)
        masses[members[a]] = std::fmax(solved[a], 0.0) / sum;
    return true;
}

// Gauss-Seidel over productivity columns, each sweep ending with every
// column's mass set to the productivity chain's (the lumped chain of the
// columns is P itself, whatever the weights within them). Within column j
// the states move by the policy alone and stay with probability p = P(j, j),
// so its block of the equations, y = p y G_j + (what flows in from the other
// columns), is solved exactly in one pass: with the policy nondecreasing in k
// a state's predecessors in the column are an interval below it (then it and
// they move up), above it (they move down), or around it (it is a fixed point,
// y = (inflow + p (the others)) / (1 - p)). That removes the slow drift of
// capital within a column, which a step of the chain shrinks only by the
// policy's slope; what couples the columns is the rare change of
// productivity at nz 4, which the sweeps remove geometrically.
//
// Runs until the residual stops falling; leaves x its best iterate,
// normalised. False, x unchanged, where the method does not apply: the policy
// not nondecreasing in k, or a column the class never leaves.
static bool columnSweeps(const Chain& chain, const RecurrentClasses& classes, std::vector<double>& x,
                         StationaryDistribution& result)
{
    if (chain.firstFrom.empty())
        return false;
    const int nz = chain.nz, nk = chain.nk;
    const long n = chain.states();
    std::vector<double> masses;
    if (!columnMasses(chain, classes, masses))
        return false;
    // 1 - P(j, j), from the other entries of the row so that it keeps its digits.
    std::vector<double> leaving(nz, 0.0);
    for (int j = 0; j < nz; ++j) {
        for (int r = chain.rowStart[j]; r < chain.rowStart[j + 1]; ++r)
            if (chain.rowColumn[r] != j)
                leaving[j] += chain.rowValue[r];
        if (masses[j] > 0 && !(leaving[j] > 0))
            return false;
    }
    const auto predecessors = [&](int j, int next) {
        const int* first = chain.firstFrom.data() + static_cast<std::size_t>(j) * (nk + 1);
        return std::pair<int, int>(first[next], first[next + 1]);
    };
    // moved[j * nk + i']: the mass of column j that the policy takes to i'.
    std::vector<double> moved(n), inflow(nk), column(nk), next;
    BestIterate best(x);
    const auto move = [&](int j) {
#pragma omp parallel for schedule(static) if (n >= parallelStates)
        for (int to = 0; to < nk; ++to) {
            const auto [lo, hi] = predecessors(j, to);
            double sum = 0;
            for (int i = lo; i < hi; ++i)
                sum += x[static_cast<long>(i) * nz + j];
            moved[static_cast<long>(j) * nk + to] = sum;
        }
    };
    const auto solveColumn = [&](int j) {
        double stay = 0;
        for (int r = chain.rowStart[j]; r < chain.rowStart[j + 1]; ++r)
            if (chain.rowColumn[r] == j)
                stay = chain.rowValue[r];
#pragma omp parallel for schedule(static) if (n >= parallelStates)
        for (int to = 0; to < nk; ++to) {
            double sum = 0;
            for (int from = 0; from < nz; ++from) {
                const double p = chain.P[static_cast<std::size_t>(from) * nz + j];
                if (from != j && p != 0)
                    sum += p * moved[static_cast<long>(from) * nk + to];
            }
            inflow[to] = sum;
        }
        const auto gathered = [&](int to, int lo, int hi) {
            double sum = 0;
            for (int i = lo; i < hi; ++i)
                if (i != to)
                    sum += column[i];
            return sum;
        };
        for (int to = 0; to < nk; ++to) {
            const auto [lo, hi] = predecessors(j, to);
            if (hi <= to)
                column[to] = inflow[to] + stay * gathered(to, lo, hi);
        }
        for (int to = nk - 1; to >= 0; --to) {
            const auto [lo, hi] = predecessors(j, to);
            if (lo > to && hi > lo)
                column[to] = inflow[to] + stay * gathered(to, lo, hi);
        }
        for (int to = 0; to < nk; ++to) {
            const auto [lo, hi] = predecessors(j, to);
            if (lo <= to && to < hi)
                column[to] = (inflow[to] + stay * gathered(to, lo, hi)) / leaving[j];
        }
        for (int i = 0; i < nk; ++i)
            x[static_cast<long>(i) * nz + j] = column[i];
    };
    result.method += ", then Gauss-Seidel over productivity columns";
    for (int sweep = 1; sweep <= maxColumnSweeps; ++sweep) {
        for (int j = 0; j < nz; ++j)
            move(j);
        for (int j = 0; j < nz; ++j) {
            if (masses[j] == 0)
                continue;
            solveColumn(j);
            move(j);
        }
        for (int j = 0; j < nz; ++j) {
            double sum = 0;
            for (int i = 0; i < nk; ++i)
                sum += x[static_cast<long>(i) * nz + j];
            const double scale = sum > 0 ? masses[j] / sum : 0;
            for (int i = 0; i < nk; ++i)
                x[static_cast<long>(i) * nz + j] *= scale;
        }
        pushForward(chain, x, next);
        const double residual = l1Difference(next, x);
        ++result.iterations;
        if (best.stalled(residual, x))
            break;
    }
    best.restore(x);
    normalise(x);
    return true;
}

// The bound's means come from one backward recursion on the states: with
// a_0 = i (the capital index) and a_k = T a_(k-1), a_k(s) = E_s[i_k]; the
// productivity index's b_k = P^k j needs only P. Each pass rounds each a(s),
// a sum of at most nz products with weights summing to 1 within nz units of
// rounding, by at most 2 (nz + 1) eps max a; every difference of two computed
// values below carries twice the sum of those as a margin.
//
// The bound stops at the first k where either of two arguments gives it:
//
// 1. The gap. E[i_top - i_bottom] + E[j_top - j_bottom] after k steps is
//    a_k(top) - a_k(bottom) + b_k(last) - b_k(first); at most 1/2 gives q.
//
// 2. A contraction certificate, tried every certificatePeriod passes. With
//    phi = i + c j (c >= 1) and g_k = T^k phi = a_k + c b_k, let
//    W = sum_{k<K} rho^-k g_k. Then rho W - T W = rho phi - rho^(1-K) g_K,
//    which is nondecreasing in capital and productivity when every step up of one capital
//    point raises a_K by at most rho^K and every step up of one productivity
//    point raises g_K by at most c rho^K. For two ordered copies X <= Y that
//    makes E[W(Y_1) - W(X_1)] <= rho (W(Y_0) - W(X_0)), so after m steps
//    E[W(Y_m) - W(X_m)] <= rho^m (W(top) - W(bottom)); W rises by at least 1
//    between any two ordered states, so this bounds the chance that the
//    copies have not met, for every m, from K passes: the gap argument needs
//    the chains to have met, which takes about ln(nk) / (1 - rate) passes, the
//    certificate only the time adjacent starts take to draw together. c is
//    chosen so that productivity's steps are not the binding ones.
//
// With P's rows stochastically increasing only up to e in total variation,
// the nearly equal chain T~ that couples moves each row of T^m by at most
// m e; W may fall by 2 k e (nk + c nz) per term between ordered states, and
// T~ W differs from T W by at most e (W(top) - W(bottom)), which the
// certificate's slack must cover.
namespace {

constexpr int certificatePeriod = 16;
// rho^K is taken this much above the largest rises, so rho W - T W rises by
// at least rho (1 - 1 / certificateSlack) along every step up.
constexpr double certificateSlack = 1.01;

// The largest m a bound states: every integer up to it is exact in a double
// and in a long long. A certificate whose m lies beyond (or is not finite)
// gives no bound.
constexpr double maxStatedSteps = 9007199254740992.0;  // 2^53

struct Certificate {
    bool holds = false;
    double rate = 1;           // rho
    long long steps = 0;       // m
    double notMet = 1;         // q
    double unstatedSteps = 0;  // the m it would need, where that is beyond maxStatedSteps
};

Certificate certificate(const Chain& chain, const std::vector<double>& a, const std::vector<double>& b, int K,
                        const std::vector<double>& gapA, const std::vector<double>& gapB, double perStepA,
                        double perStepB)
{
    Certificate result;
    const int nz = chain.nz, nk = chain.nk;
    double riseK = 0, riseZ = 0, riseB = 0;
    for (int i = 0; i < nk; ++i)
        for (int j = 0; j < nz; ++j) {
            const long s = static_cast<long>(i) * nz + j;
            if (i + 1 < nk)
                riseK = std::fmax(riseK, a[s + nz] - a[s]);
            if (j + 1 < nz)
                riseZ = std::fmax(riseZ, a[s + 1] - a[s]);
        }
    for (int j = 0; j + 1 < nz; ++j)
        riseB = std::fmax(riseB, b[j + 1] - b[j]);
    riseK += 2 * K * perStepA;
    riseZ += 2 * K * perStepA;
    riseB += 2 * K * perStepB;
    const double c = std::fmax(1.0, 2 * riseZ / riseK);
    const double rhoK = certificateSlack * std::fmax(riseK, riseZ / c + riseB);
    if (!(rhoK < 1))
        return result;
    const double rho = std::pow(rhoK, 1.0 / K);
    const double e = chain.treatment.monotoneSlack;
    const double phiRange = (nk - 1) + c * (nz - 1);
    double wGap = 0, wFall = 0;
    for (int k = 0; k < K; ++k) {
        const double weight = std::pow(rho, -k);
        wGap += weight * (gapA[k] + 2 * k * perStepA + c * (gapB[k] + 2 * k * perStepB));
        wFall += weight * 2 * k * e * phiRange;
    }
    if (!(wFall < 0.5) || !(2 * e * wGap <= rho * (1 - 1 / certificateSlack)))
        return result;
    const auto notMet = [&](long long m) {
        return std::pow(rho, static_cast<double>(m)) * wGap / (1 - wFall) + 2 * static_cast<double>(m) * e;
    };
    // The first m the contraction alone gives, in double: on a slow chain it
    // is billions, and where rho rounds to 1 it is infinite.
    const double first = std::ceil(std::log(2 * wGap / (1 - wFall)) / -std::log(rho));
    if (!(first <= maxStatedSteps)) {
        result.unstatedSteps = std::isnan(first) ? INFINITY : first;
        return result;
    }
    long long m = std::max(1LL, static_cast<long long>(first));
    while (notMet(m) > 0.5 && m < (1LL << 30))
        ++m;
    if (!(notMet(m) <= 0.5))
        return result;
    result.holds = true;
    result.rate = rho;
    result.steps = m;
    result.notMet = notMet(m);
    return result;
}

}  // namespace

void couplingBound(const Chain& chain, StationaryDistribution& result, double tolerance, int maxSteps)
{
    result.errorBoundL1 = -1;
    if (!(result.residualL1 >= 0 && result.residualL1 <= DBL_MAX)) {
        result.boundNote = "the distribution's residual is not a finite number";
        return;
    }
    const double slack = chain.treatment.monotoneSlack;
    if (!chain.policyMonotone || !(slack <= monotoneSlackLimit)) {
        result.boundNote = !chain.policyMonotone ? "the policy is not nondecreasing in k and z"
                                                 : "P's rows are not stochastically increasing";
        return;
    }
    const long n = chain.states();
    const int nz = chain.nz;
    std::vector<double> a(n), next, b(nz), bNext(nz);
    for (long s = 0; s < n; ++s)
        a[s] = static_cast<double>(s / nz);
    for (int j = 0; j < nz; ++j)
        b[j] = j;
    const double perStepA = 2 * (nz + 1) * DBL_EPSILON * (chain.nk - 1);
    const double perStepB = 2 * (nz + 1) * DBL_EPSILON * (nz - 1);
    std::vector<double> gapA = {a[n - 1] - a[0]}, gapB = {b[nz - 1] - b[0]};
    const auto accept = [&](long long m, double q, double rate, int passes) {
        result.couplingSteps = m;
        result.couplingProbability = q;
        result.couplingRate = rate;
        result.couplingPasses = passes;
        result.errorBoundL1 = static_cast<double>(m) * result.residualL1 / (1 - q);
    };
    // The bound a certificate gives, or -1 where it gives none.
    const auto certified = [&](const Certificate& c) {
        const double bound = static_cast<double>(c.steps) * result.residualL1 / (1 - c.notMet);
        return c.holds && c.steps >= 1 && bound >= 0 && bound <= DBL_MAX ? bound : -1.0;
    };
    double unstatedSteps = 0;
    for (int step = 1; step <= maxSteps; ++step) {
        expectNext(chain, a, next);
        a.swap(next);
        for (int j = 0; j < nz; ++j) {
            double sum = 0;
            for (int r = chain.rowStart[j]; r < chain.rowStart[j + 1]; ++r)
                sum += chain.rowValue[r] * b[chain.rowColumn[r]];
            bNext[j] = sum;
        }
        b.swap(bNext);
        const double gap = (a[n - 1] - a[0]) + (b[nz - 1] - b[0]);
        const double notMet =
            std::fmax(gap, 0.0) + 2 * step * (perStepA + perStepB) + 2 * step * slack * (1.0 + chain.nk + nz);
        if (notMet <= 0.5) {
            accept(step, notMet, 0, step);
            return;
        }
        if (step % certificatePeriod == 0) {
            const Certificate c = certificate(chain, a, b, step, gapA, gapB, perStepA, perStepB);
            const double bound = certified(c);
            if (bound >= 0 && bound <= tolerance) {
                accept(c.steps, c.notMet, c.rate, step);
                return;
            }
            if (c.unstatedSteps > 0)
                unstatedSteps = c.unstatedSteps;
        }
        gapA.push_back(a[n - 1] - a[0]);
        gapB.push_back(b[nz - 1] - b[0]);
    }
    result.boundNote =
        "the lowest and highest states' chains were not shown to meet within " + std::to_string(maxSteps) + " steps";
    if (unstatedSteps > 0) {
        char steps[32];
        std::snprintf(steps, sizeof steps, "%.3g", unstatedSteps);
        result.boundNote += std::string(", and the contraction shown would need m = ") + steps +
                            " steps, beyond the 2^53 a bound states";
    }
}

// Capital points per block of the aggregation: about aggregatedStates coarse
// states, whose banded LU takes milliseconds.
constexpr long aggregatedStates = 1L << 12;

StationaryDistribution stationaryDistribution(const Chain& chain, const RecurrentClasses& classes, double tolerance,
                                              long directLimit, int block)
{
    StationaryDistribution result;
    const long n = chain.states();
    const long size = classes.sizes.at(classes.chosen);
    std::vector<double> next;
    // The bound aims a tenth below the tolerance, so a bound reached from the
    // certificate's few passes is not given up for a longer recursion.
    const auto bound = [&](StationaryDistribution& r) {
        if (classes.count > 1)
            r.boundNote = "the chain has several recurrent classes, whose chains never meet";
        else
            couplingBound(chain, r, 0.1 * tolerance);
    };
    if (size <= directLimit && directSolve(chain, classes, result.mass)) {
        result.method = "sparse LU";
        pushForward(chain, result.mass, next);
        result.residualL1 = l1Difference(next, result.mass);
        bound(result);
        return result;
    }

    std::vector<double>& x = result.mass;
    x.assign(n, 0.0);
    for (long s = 0; s < n; ++s)
        if (classes.classOf[s] == classes.chosen)
            x[s] = 1.0 / static_cast<double>(size);

    // Aggregation-disaggregation, each lumped solve followed by one step of
    // the chain, until the residual stops falling; the best iterate is kept.
    if (block <= 0)
        block = static_cast<int>(std::max(1L, (chain.nk * static_cast<long>(chain.nz)) / aggregatedStates));
    const Aggregation a = aggregation(chain, classes, block);
    BestIterate best(x);
    result.method = "aggregation-disaggregation";
    for (int step = 1; step <= maxAggregationSteps; ++step) {
        if (!aggregationStep(chain, classes, a, x))
            break;
        pushForward(chain, x, next);
        x.swap(next);
        pushForward(chain, x, next);
        const double residual = l1Difference(next, x);
        result.iterations = step;
        const bool stalled = best.stalled(residual, x);
        x.swap(next);
        if (stalled)
            break;
    }
    best.restore(x);
    normalise(x);
    const auto measure = [&] {
        pushForward(chain, x, next);
        result.residualL1 = l1Difference(next, x);
    };
    measure();
    // Where the lumped solves stopped short (a chain they do not suit: capital
    // drifting within the blocks, productivity seldom changing), sweeps over
    // the productivity columns go on from their best iterate; a residual above
    // the tolerance cannot give the bound, so none is sought from it.
    bool swept = false;
    if (result.residualL1 > tolerance && (swept = columnSweeps(chain, classes, x, result)))
        measure();
    bound(result);
    if (result.errorBoundL1 > tolerance && !swept && columnSweeps(chain, classes, x, result)) {
        measure();
        bound(result);
    }
    // Where neither reached the residual the bound needs, the plain iteration
    // goes on from the best iterate.
    if (result.errorBoundL1 > tolerance) {
        powerIteration(chain, x, 0.5 * tolerance * (1 - result.couplingProbability) / result.couplingSteps, result);
        result.errorBoundL1 = result.couplingSteps * result.residualL1 / (1 - result.couplingProbability);
    }
    return result;
}
