// One simulated history of the chain, reproducible from its seed: the
// generator's output is specified by the C++ standard, and the uniform and the
// draw are formed here rather than by std:: distributions, whose algorithms
// each library chooses.
#include <algorithm>
#include <cmath>
#include <random>

#include "analysis.h"

double uniformFrom64(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

SimulatedPath simulate(const Chain& chain, long startState, long periods, std::uint64_t seed,
                       void (*onProgress)(long done, long total, void* context), void* context)
{
    const int nz = chain.nz;
    // Each row's cumulative sums; z' is the first state whose sum exceeds the
    // uniform, and the last state with probability takes a uniform that the
    // rounding of the sums left above them all.
    std::vector<double> cdf(static_cast<std::size_t>(nz) * nz);
    std::vector<int> lastPositive(nz, 0);
    for (int j = 0; j < nz; ++j) {
        double sum = 0;
        for (int l = 0; l < nz; ++l) {
            sum += chain.P[j * nz + l];
            cdf[j * nz + l] = sum;
            if (chain.P[j * nz + l] > 0)
                lastPositive[j] = l;
        }
    }
    SimulatedPath path;
    path.seed = seed;
    path.startState = startState;
    path.kIndex.resize(periods);
    path.zIndex.resize(periods);
    std::mt19937_64 generator(seed);
    int k = static_cast<int>(startState / nz), z = static_cast<int>(startState % nz);
    const long chunk = 1L << 20;
    for (long t = 0; t < periods; ++t) {
        path.kIndex[t] = k;
        path.zIndex[t] = static_cast<std::uint16_t>(z);
        const double u = uniformFrom64(generator());
        const double* row = cdf.data() + z * nz;
        const int drawn = static_cast<int>(std::upper_bound(row, row + nz, u) - row);
        k = chain.policy[static_cast<long>(k) * nz + z];
        z = drawn < nz ? drawn : lastPositive[z];
        if (onProgress != nullptr && (t + 1) % chunk == 0)
            onProgress(t + 1, periods, context);
    }
    if (onProgress != nullptr)
        onProgress(periods, periods, context);
    return path;
}

Moments sampleMoments(const Chain& chain, const StateQuantities& q, const SimulatedPath& path)
{
    const long T = static_cast<long>(path.kIndex.size());
    const int nz = chain.nz;
    const auto state = [&](long t) { return static_cast<long>(path.kIndex[t]) * nz + path.zIndex[t]; };
    const auto mean = [&](const std::vector<double>& f) {
        double sum = 0;
        for (long t = 0; t < T; ++t)
            sum += f[state(t)];
        return sum / static_cast<double>(T);
    };
    const double meanY = mean(q.y);
    double varY = 0;
    for (long t = 0; t < T; ++t)
        varY += (q.y[state(t)] - meanY) * (q.y[state(t)] - meanY);
    const double sdY = std::sqrt(varY / static_cast<double>(T));
    const auto one = [&](const std::vector<double>& f) {
        Moment m;
        m.mean = mean(f);
        double var = 0, lag = 0, withY = 0;
        for (long t = 0; t < T; ++t) {
            const double d = f[state(t)] - m.mean;
            var += d * d;
            withY += d * (q.y[state(t)] - meanY);
            if (t + 1 < T)
                lag += d * (f[state(t + 1)] - m.mean);
        }
        m.sd = std::sqrt(var / static_cast<double>(T));
        m.autocorrelation = lag / var;
        m.correlationWithOutput = withY / static_cast<double>(T) / (m.sd * sdY);
        return m;
    };
    return eachQuantity(q, one);
}
