// Moments of the model's quantities under the stationary distribution.
#include <cmath>

#include "analysis.h"
#include "host.h"

// Mean, sd, first-order autocorrelation and correlation with y of f under
// mass; Tf is each state's expected f next period, which makes the
// autocorrelation exact on the chain: Cov(f_t, f_t+1) = E[(f - m)(Tf - m)].
static Moment momentOf(const std::vector<double>& mass, const std::vector<double>& f, const std::vector<double>& Tf,
                       const std::vector<double>& y, double meanY, double sdY)
{
    Moment result;
    const std::size_t n = mass.size();
    double mean = 0;
    for (std::size_t s = 0; s < n; ++s)
        mean += mass[s] * f[s];
    double var = 0, lag = 0, withY = 0;
    for (std::size_t s = 0; s < n; ++s) {
        if (mass[s] == 0)
            continue;
        const double d = f[s] - mean;
        var += mass[s] * d * d;
        lag += mass[s] * d * (Tf[s] - mean);
        withY += mass[s] * d * (y[s] - meanY);
    }
    result.mean = mean;
    result.sd = std::sqrt(var);
    result.autocorrelation = lag / var;
    result.correlationWithOutput = withY / (result.sd * sdY);
    return result;
}

Moments stationaryMoments(const Chain& chain, const StateQuantities& q, const std::vector<double>& mass)
{
    std::vector<double> Tf;
    double meanY = 0, varY = 0;
    for (std::size_t s = 0; s < mass.size(); ++s)
        meanY += mass[s] * q.y[s];
    for (std::size_t s = 0; s < mass.size(); ++s)
        varY += mass[s] * (q.y[s] - meanY) * (q.y[s] - meanY);
    const double sdY = std::sqrt(varY);
    const auto one = [&](const std::vector<double>& f) {
        expectNext(chain, f, Tf);
        return momentOf(mass, f, Tf, q.y, meanY, sdY);
    };
    return eachQuantity(q, one);
}

GridEdges gridEdges(const Chain& chain, const std::vector<double>& mass)
{
    GridEdges edges;
    const long last = static_cast<long>(chain.nk - 1) * chain.nz;
    for (int j = 0; j < chain.nz; ++j) {
        edges.massAtKMin += mass[j];
        edges.massAtKMax += mass[last + j];
    }
    edges.negligible = edges.massAtKMin <= edgeMassWarning && edges.massAtKMax <= edgeMassWarning;
    return edges;
}

// The deterministic model's productivity is the mean of log z, mu / (1 - rho).
double deterministicSteadyCapital(const SolutionPair& pair)
{
    return steadyCapitalOf(std::exp(pair.mu / (1 - pair.rho)), pair.alpha, pair.beta, pair.delta);
}
