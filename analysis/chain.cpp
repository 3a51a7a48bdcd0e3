// The controlled chain of a solution: (k, z) -> (G(k, z), z') with
// probability P(z, z'), and the model's quantities of each state.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis.h"
#include "resources.h"

StateQuantities stateQuantities(const SolutionPair& pair)
{
    const long n = static_cast<long>(pair.nk) * pair.nz;
    StateQuantities q;
    q.k.resize(n);
    q.z.resize(n);
    q.y.resize(n);
    q.c.resize(n);
    q.i.resize(n);
    q.logZ.resize(n);
    for (long s = 0; s < n; ++s) {
        const double k = pair.K[s / pair.nz], z = pair.Z[s % pair.nz];
        const double kNext = pair.K[pair.policy[s]];
        q.k[s] = k;
        q.z[s] = z;
        q.y[s] = outputOf(k, z, pair.alpha);
        q.c[s] = resourcesOf(k, z, pair.alpha, pair.delta) - kNext;
        q.i[s] = kNext - (1 - pair.delta) * k;
        q.logZ[s] = std::log(z);
    }
    return q;
}

// How far P is from a matrix whose rows are stochastically increasing (each
// row's lower tails at least those of the rows below it): the largest over
// rows of the sum over l of the amount by which a later row's tail beyond l
// exceeds this row's. The rows whose tails are the running extremes of the
// later rows' form such a matrix, each row within this distance (in total
// variation) of P's. Each tail is summed from its own end, so the comparison
// of two small tails is not lost in the rounding of sums near 1.
static double monotoneSlack(const std::vector<double>& P, int nz)
{
    std::vector<double> lower(nz * nz), upper(nz * nz);
    for (int j = 0; j < nz; ++j) {
        double sum = 0;
        for (int l = 0; l < nz; ++l)
            lower[j * nz + l] = sum += P[j * nz + l];
        sum = 0;
        for (int l = nz - 1; l >= 0; --l) {
            upper[j * nz + l] = sum;  // mass above l
            sum += P[j * nz + l];
        }
    }
    double slack = 0;
    for (int j = 0; j < nz; ++j) {
        double rowSlack = 0;
        for (int l = 0; l + 1 < nz; ++l) {
            double excess = 0;
            for (int later = j + 1; later < nz; ++later) {
                const int a = j * nz + l, b = later * nz + l;
                const double e = lower[a] <= 0.5 ? lower[b] - lower[a] : upper[a] - upper[b];
                excess = std::fmax(excess, e);
            }
            rowSlack += excess;
        }
        slack = std::fmax(slack, rowSlack);
    }
    return slack;
}

bool makeChain(const SolutionPair& pair, Chain& chain, std::string& error)
{
    const int nz = pair.nz;
    chain.nk = pair.nk;
    chain.nz = nz;
    chain.policy = pair.policy;
    chain.P = pair.P;
    TransitionTreatment& t = chain.treatment;
    t = TransitionTreatment{};
    for (int j = 0; j < nz; ++j) {
        double* row = chain.P.data() + j * nz;
        double sum = 0;
        bool clamped = false;
        for (int l = 0; l < nz; ++l) {
            if (!std::isfinite(row[l]) || row[l] < -rowSumTolerance || row[l] > 1 + rowSumTolerance) {
                error = pair.jsonPath + ": transition_matrix[" + std::to_string(j) + "][" + std::to_string(l) +
                        "] is not a probability";
                return false;
            }
            sum += row[l];
        }
        const double rowError = std::fabs(sum - 1);
        if (rowError > t.largestRowError)
            t.largestRowError = rowError;
        if (!(rowError <= rowSumTolerance)) {
            // Scientific form: the excesses that matter lie far below %f's six decimals.
            char excess[32];
            std::snprintf(excess, sizeof excess, "%.3e", rowError);
            error = pair.jsonPath + ": row " + std::to_string(j) + " of transition_matrix sums to 1 " +
                    (sum > 1 ? "+ " : "- ") + excess + ", beyond rounding";
            return false;
        }
        for (int l = 0; l < nz; ++l)
            if (row[l] < 0) {
                t.mostNegative = std::fmin(t.mostNegative, row[l]);
                row[l] = 0;
                ++t.clampedEntries;
                clamped = true;
            }
        if (clamped) {
            double kept = 0;
            for (int l = 0; l < nz; ++l)
                kept += row[l];
            for (int l = 0; l < nz; ++l)
                row[l] /= kept;
            ++t.renormalisedRows;
        }
    }
    t.monotoneSlack = monotoneSlack(chain.P, nz);
    chain.rowStart.assign(1, 0);
    chain.rowColumn.clear();
    chain.rowValue.clear();
    for (int j = 0; j < nz; ++j) {
        for (int l = 0; l < nz; ++l)
            if (chain.P[j * nz + l] != 0) {
                chain.rowColumn.push_back(l);
                chain.rowValue.push_back(chain.P[j * nz + l]);
            }
        chain.rowStart.push_back(static_cast<int>(chain.rowColumn.size()));
    }
    bool increasingInK = true;
    for (long s = 0; s + nz < chain.states() && increasingInK; ++s)
        increasingInK = chain.policy[s] <= chain.policy[s + nz];
    chain.firstFrom.clear();
    if (increasingInK) {
        const int nk = chain.nk;
        chain.firstFrom.assign(static_cast<std::size_t>(nz) * (nk + 1), 0);
        for (int j = 0; j < nz; ++j) {
            int* first = chain.firstFrom.data() + static_cast<std::size_t>(j) * (nk + 1);
            int i = 0;
            for (int next = 0; next <= nk; ++next) {
                while (i < nk && chain.policy[static_cast<long>(i) * nz + j] < next)
                    ++i;
                first[next] = i;
            }
        }
    }
    chain.policyMonotone = true;
    for (long s = 0; s < chain.states() && chain.policyMonotone; ++s) {
        const long i = s / nz, j = s % nz;
        if ((i + 1 < chain.nk && chain.policy[s] > chain.policy[s + nz]) ||
            (j + 1 < nz && chain.policy[s] > chain.policy[s + 1]))
            chain.policyMonotone = false;
    }
    return true;
}

int stepBlockRows(const Chain& chain)
{
    if (chain.states() < parallelStates)
        return std::max(1, chain.nk);
    return std::max(1, 4096 / chain.nz);
}

void pushForward(const Chain& chain, const std::vector<double>& in, std::vector<double>& out)
{
    pushForward(chain, in, out, nullptr);
}

// With a policy nondecreasing in k, each next state (i', l) gathers
// sum_j P(j, l) * (the mass of column j's interval that moves to i'): every
// entry is formed by one thread in a fixed order, so the result does not
// depend on the number of threads. Otherwise the mass of each state moves to
// its policy's capital and spreads over next productivity by P's row.
void pushForward(const Chain& chain, const std::vector<double>& in, std::vector<double>& out,
                 const std::function<void(int firstRow, int endRow)>& formed)
{
    const int nz = chain.nz, nk = chain.nk;
    const long n = chain.states();
    const int rows = stepBlockRows(chain);
    const int blocks = (nk + rows - 1) / rows;
    out.resize(n);
    if (!chain.firstFrom.empty()) {
        const int* rowStart = chain.rowStart.data();
        const int* rowColumn = chain.rowColumn.data();
        const double* rowValue = chain.rowValue.data();
        const int* firstFrom = chain.firstFrom.data();
        const double* x = in.data();
        double* y = out.data();
#pragma omp parallel if (n >= parallelStates)
        {
            std::vector<double> acc(nz);
#pragma omp for schedule(static)
            for (int block = 0; block < blocks; ++block) {
                const int endRow = std::min(nk, (block + 1) * rows);
                for (int next = block * rows; next < endRow; ++next) {
                    std::fill(acc.begin(), acc.end(), 0.0);
                    for (int j = 0; j < nz; ++j) {
                        const int* first = firstFrom + static_cast<std::size_t>(j) * (nk + 1);
                        double moved = 0;
                        for (int i = first[next]; i < first[next + 1]; ++i)
                            moved += x[static_cast<long>(i) * nz + j];
                        if (moved == 0)
                            continue;
                        for (int r = rowStart[j]; r < rowStart[j + 1]; ++r)
                            acc[rowColumn[r]] += moved * rowValue[r];
                    }
                    std::copy(acc.begin(), acc.end(), y + static_cast<long>(next) * nz);
                }
                if (formed)
                    formed(block * rows, endRow);
            }
        }
        return;
    }
    std::fill(out.begin(), out.end(), 0.0);
    for (long s = 0; s < n; ++s) {
        const double m = in[s];
        if (m == 0)
            continue;
        const int j = static_cast<int>(s % nz);
        double* target = out.data() + static_cast<long>(chain.policy[s]) * nz;
        for (int r = chain.rowStart[j]; r < chain.rowStart[j + 1]; ++r)
            target[chain.rowColumn[r]] += m * chain.rowValue[r];
    }
    if (formed)
        for (int block = 0; block < blocks; ++block)
            formed(block * rows, std::min(nk, (block + 1) * rows));
}

void expectNext(const Chain& chain, const std::vector<double>& f, std::vector<double>& out)
{
    const int nz = chain.nz;
    const long n = chain.states();
    out.resize(n);
    const int* rowStart = chain.rowStart.data();
    const int* rowColumn = chain.rowColumn.data();
    const double* rowValue = chain.rowValue.data();
#pragma omp parallel for schedule(static) if (n >= parallelStates)
    for (long s = 0; s < n; ++s) {
        const int j = static_cast<int>(s % nz);
        const double* next = f.data() + static_cast<long>(chain.policy[s]) * nz;
        double sum = 0;
        for (int r = rowStart[j]; r < rowStart[j + 1]; ++r)
            sum += rowValue[r] * next[rowColumn[r]];
        out[s] = sum;
    }
}
