// Impulse responses exact on the chain: the stationary distribution with
// productivity moved one grid point, carried forward by the chain.
#include "analysis.h"

static double expectation(const std::vector<double>& mass, const std::vector<double>& f)
{
    double sum = 0;
    for (std::size_t s = 0; s < mass.size(); ++s)
        sum += mass[s] * f[s];
    return sum;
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
    const auto deviation = [](double value, double mean) { return 100 * (value / mean - 1); };
    for (int t = 0; t <= periods; ++t) {
        r.k.push_back(deviation(expectation(x, q.k), stationary.k.mean));
        r.y.push_back(deviation(expectation(x, q.y), stationary.y.mean));
        r.c.push_back(deviation(expectation(x, q.c), stationary.c.mean));
        r.i.push_back(deviation(expectation(x, q.i), stationary.i.mean));
        r.z.push_back(deviation(expectation(x, q.z), stationary.z.mean));
        if (t < periods) {
            pushForward(chain, x, next);
            x.swap(next);
        }
    }
    return r;
}
