// Impulse responses exact on the chain: the stationary distribution with
// productivity moved one grid point, carried forward by the chain.
#include <cmath>

#include "analysis.h"

static double expectation(const std::vector<double>& mass, const std::vector<double>& f)
{
    double sum = 0;
    for (std::size_t s = 0; s < mass.size(); ++s)
        sum += mass[s] * f[s];
    return sum;
}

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
        r.k.push_back(deviation(expectation(x, q.k), stationary.k.mean, r.inLevels.k));
        r.y.push_back(deviation(expectation(x, q.y), stationary.y.mean, r.inLevels.y));
        r.c.push_back(deviation(expectation(x, q.c), stationary.c.mean, r.inLevels.c));
        r.i.push_back(deviation(expectation(x, q.i), stationary.i.mean, r.inLevels.i));
        r.z.push_back(deviation(expectation(x, q.z), stationary.z.mean, r.inLevels.z));
        if (t < periods) {
            pushForward(chain, x, next);
            x.swap(next);
        }
    }
    return r;
}
