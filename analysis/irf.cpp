// Impulse responses exact on the chain: the stationary distribution with
// productivity moved one grid point, carried forward by the chain.
#include <algorithm>
#include <array>
#include <cmath>

#include "analysis.h"

namespace {

// The expectations of k, y, c, i and z under mass over capital rows
// [firstRow, endRow), in state order. k and z are read from their grids'
// copies in the first state of each row and the first row: the same values.
std::array<double, 5> expectations(const std::vector<double>& mass, const StateQuantities& q, int nz, int firstRow,
                                   int endRow)
{
    double k = 0, y = 0, c = 0, i = 0, z = 0;
    for (int row = firstRow; row < endRow; ++row) {
        const long s0 = static_cast<long>(row) * nz;
        const double capital = q.k[s0];
        for (int j = 0; j < nz; ++j) {
            const long s = s0 + j;
            const double m = mass[s];
            k += m * capital;
            y += m * q.y[s];
            c += m * q.c[s];
            i += m * q.i[s];
            z += m * q.z[j];
        }
    }
    return {k, y, c, i, z};
}

}  // namespace

// Whether the stationary mean of per-state values f counts as zero (zeroMeanFraction).
static bool meanIsZeroAtItsScale(const std::vector<double>& mass, const std::vector<double>& f, double mean)
{
    double meanAbsolute = 0;
    for (std::size_t s = 0; s < mass.size(); ++s)
        meanAbsolute += mass[s] * std::fabs(f[s]);
    return std::fabs(mean) <= zeroMeanFraction * meanAbsolute;
}

ImpulseResponse impulseResponse(const Chain& chain, const StateQuantities& q, const std::vector<double>& mass,
                                const Moments& stationary, Shock shock, int periods)
{
    const int nz = chain.nz;
    const long n = chain.states();
    const int by = shock == Shock::up ? 1 : -1;
    // Mass at the productivity grid's end in the shock's direction cannot move
    // and stays where it is.
    std::vector<double> x(n, 0.0), next;
    ImpulseResponse r;
    for (long s = 0; s < n; ++s) {
        const int j = static_cast<int>(s % nz);
        const int moved = j + by;
        if (moved >= 0 && moved < nz) {
            x[s + by] += mass[s];
            r.shiftedMass += mass[s];
        } else {
            x[s] += mass[s];
        }
    }
    r.inLevels.k = meanIsZeroAtItsScale(mass, q.k, stationary.k.mean);
    r.inLevels.y = meanIsZeroAtItsScale(mass, q.y, stationary.y.mean);
    r.inLevels.c = meanIsZeroAtItsScale(mass, q.c, stationary.c.mean);
    r.inLevels.i = meanIsZeroAtItsScale(mass, q.i, stationary.i.mean);
    r.inLevels.z = meanIsZeroAtItsScale(mass, q.z, stationary.z.mean);
    const auto deviation = [](double value, double mean, bool inLevels) {
        return inLevels ? value - mean : 100 * (value / mean - 1);
    };
    // Each period's expectations are summed over the step's blocks of rows, as
    // the step forms them, and the blocks' sums added in order: the same
    // figures whatever the number of threads.
    const int rows = stepBlockRows(chain), nk = chain.nk;
    const int blocks = (nk + rows - 1) / rows;
    std::vector<std::array<double, 5>> partial(blocks);
    const auto record = [&] {
        std::array<double, 5> e{};
        for (const std::array<double, 5>& p : partial)
            for (int f = 0; f < 5; ++f)
                e[f] += p[f];
        r.k.push_back(deviation(e[0], stationary.k.mean, r.inLevels.k));
        r.y.push_back(deviation(e[1], stationary.y.mean, r.inLevels.y));
        r.c.push_back(deviation(e[2], stationary.c.mean, r.inLevels.c));
        r.i.push_back(deviation(e[3], stationary.i.mean, r.inLevels.i));
        r.z.push_back(deviation(e[4], stationary.z.mean, r.inLevels.z));
    };
#pragma omp parallel for schedule(static) if (n >= parallelStates)
    for (int b = 0; b < blocks; ++b)
        partial[b] = expectations(x, q, nz, b * rows, std::min(nk, (b + 1) * rows));
    record();
    for (int t = 1; t <= periods; ++t) {
        pushForward(chain, x, next, [&](int firstRow, int endRow) {
            partial[firstRow / rows] = expectations(next, q, nz, firstRow, endRow);
        });
        x.swap(next);
        record();
    }
    return r;
}
