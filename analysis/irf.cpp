// Impulse responses exact on the chain: the stationary distribution with
// productivity moved one grid point, carried forward by the chain.
#include <algorithm>
#include <array>
#include <cmath>

#include "analysis.h"

namespace {

// The states' expectations are summed in fixed blocks of this many states,
// each in state order, and the blocks' sums added in block order: the same
// figures whatever the number of threads, and on a chain of one block the
// plain sum in state order.
constexpr long expectationBlock = 1L << 14;

// The expectations of k, y, c, i and z under mass, in one pass over the states.
std::array<double, 5> expectations(const std::vector<double>& mass, const StateQuantities& q)
{
    const long n = static_cast<long>(mass.size());
    const long blocks = (n + expectationBlock - 1) / expectationBlock;
    std::vector<std::array<double, 5>> partial(blocks);
#pragma omp parallel for schedule(static) if (n >= parallelStates)
    for (long b = 0; b < blocks; ++b) {
        double k = 0, y = 0, c = 0, i = 0, z = 0;
        for (long s = b * expectationBlock; s < std::min(n, (b + 1) * expectationBlock); ++s) {
            const double m = mass[s];
            k += m * q.k[s];
            y += m * q.y[s];
            c += m * q.c[s];
            i += m * q.i[s];
            z += m * q.z[s];
        }
        partial[b] = {k, y, c, i, z};
    }
    std::array<double, 5> sum{};
    for (const std::array<double, 5>& p : partial)
        for (int f = 0; f < 5; ++f)
            sum[f] += p[f];
    return sum;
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
    for (int t = 0; t <= periods; ++t) {
        const auto [k, y, c, i, z] = expectations(x, q);
        r.k.push_back(deviation(k, stationary.k.mean, r.inLevels.k));
        r.y.push_back(deviation(y, stationary.y.mean, r.inLevels.y));
        r.c.push_back(deviation(c, stationary.c.mean, r.inLevels.c));
        r.i.push_back(deviation(i, stationary.i.mean, r.inLevels.i));
        r.z.push_back(deviation(z, stationary.z.mean, r.inLevels.z));
        if (t < periods) {
            pushForward(chain, x, next);
            x.swap(next);
        }
    }
    return r;
}
