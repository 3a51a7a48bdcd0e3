// The stationary distribution of the chain's chosen recurrent class: a sparse
// direct solve on classes up to directSolveLimit states, a power iteration
// beyond, both with an a-posteriori error bound.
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
// means come from the two copies' own distributions, one pushForward each a
// step. When P's rows are stochastically increasing only up to rounding, the
// chain with the nearest such matrix (rows within e of P's in total
// variation) couples, and d(T^m) grows by at most 2 m e (1 + nk + nz) over
// what T's own means give.
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <cmath>

#include "analysis.h"

// Steps of the power iteration between attempts to remove its slowest mode.
constexpr std::size_t extrapolationPeriod = 50;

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
    // (T' - I) x = 0 restricted to the class, its first equation replaced by
    // sum(x) = 1.
    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(static_cast<std::size_t>(m) * (nz + 2));
    for (int a = 0; a < m; ++a) {
        const long s = members[a];
        const double* row = chain.P.data() + (s % nz) * nz;
        for (int l = 0; l < nz; ++l) {
            if (row[l] <= 0)
                continue;
            const int b = local[static_cast<long>(chain.policy[s]) * nz + l];
            if (b > 0)
                entries.emplace_back(b, a, row[l]);
        }
        if (a > 0)
            entries.emplace_back(a, a, -1.0);
        entries.emplace_back(0, a, 1.0);
    }
    Eigen::SparseMatrix<double> A(m, m);
    A.setFromTriplets(entries.begin(), entries.end());
    A.makeCompressed();
    Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
    lu.compute(A);
    if (lu.info() != Eigen::Success)
        return false;
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(m);
    rhs[0] = 1;
    const Eigen::VectorXd x = lu.solve(rhs);
    if (lu.info() != Eigen::Success)
        return false;
    mass.assign(n, 0.0);
    for (int a = 0; a < m; ++a)
        mass[members[a]] = x[a];
    normalise(mass);
    return true;
}

void couplingBound(const Chain& chain, StationaryDistribution& result, int maxSteps)
{
    result.errorBoundL1 = -1;
    const double slack = chain.treatment.monotoneSlack;
    if (!chain.policyMonotone || !(slack <= monotoneSlackLimit)) {
        result.boundNote = !chain.policyMonotone ? "the policy is not nondecreasing in k and z"
                                                 : "P's rows are not stochastically increasing";
        return;
    }
    const long n = chain.states();
    const int nz = chain.nz;
    std::vector<double> low(n, 0.0), high(n, 0.0), next;
    low[0] = 1;
    high[n - 1] = 1;
    for (int step = 1; step <= maxSteps; ++step) {
        pushForward(chain, low, next);
        low.swap(next);
        pushForward(chain, high, next);
        high.swap(next);
        double gap = 0;
        for (long s = 0; s < n; ++s) {
            const double d = high[s] - low[s];
            if (d != 0)
                gap += d * static_cast<double>(s / nz + s % nz);
        }
        const double notMet = (gap < 0 ? 0 : gap) + 2 * step * slack * (1.0 + chain.nk + nz);
        if (notMet <= 0.5) {
            result.couplingSteps = step;
            result.couplingProbability = notMet;
            result.errorBoundL1 = step * result.residualL1 / (1 - result.couplingProbability);
            return;
        }
    }
    result.boundNote = "the lowest and highest states' chains had not met after " + std::to_string(maxSteps) + " steps";
}

StationaryDistribution stationaryDistribution(const Chain& chain, const RecurrentClasses& classes, double tolerance,
                                              long directLimit)
{
    StationaryDistribution result;
    const long n = chain.states();
    const long size = classes.sizes.at(classes.chosen);
    std::vector<double> next;
    const auto bound = [&](StationaryDistribution& r) {
        if (classes.count > 1)
            r.boundNote = "the chain has several recurrent classes, whose chains never meet";
        else
            couplingBound(chain, r);
    };
    if (size <= directLimit && directSolve(chain, classes, result.mass)) {
        result.method = "sparse LU";
        pushForward(chain, result.mass, next);
        result.residualL1 = l1Difference(next, result.mass);
        bound(result);
        return result;
    }

    // The coupling's m and d first: they say how small the residual must get.
    result.method = "power iteration";
    StationaryDistribution probe;
    probe.residualL1 = 1;
    bound(probe);
    std::vector<double>& x = result.mass;
    x.assign(n, 0.0);
    for (long s = 0; s < n; ++s)
        if (classes.classOf[s] == classes.chosen)
            x[s] = 1.0 / static_cast<double>(size);
    const int maxIterations = 1000000;
    // Without a bound, the iteration runs until the residual stops falling.
    const double target =
        probe.errorBoundL1 > 0 ? tolerance * (1 - probe.couplingProbability) / probe.couplingSteps : 0.0;
    double best = INFINITY;
    int stalled = 0;
    std::vector<double> residuals;
    for (int step = 1; step <= maxIterations; ++step) {
        pushForward(chain, x, next);
        const double residual = l1Difference(next, x);
        x.swap(next);
        result.iterations = step;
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
                const double factor = lambda / (1 - lambda);
                for (long s = 0; s < n; ++s)
                    x[s] += factor * (x[s] - next[s]);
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
    result.couplingSteps = probe.couplingSteps;
    result.couplingProbability = probe.couplingProbability;
    result.boundNote = probe.boundNote;
    if (probe.errorBoundL1 > 0)
        result.errorBoundL1 = probe.couplingSteps * result.residualL1 / (1 - probe.couplingProbability);
    return result;
}
