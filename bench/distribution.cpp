// vfi-analyse's stationary distribution (classes, solve and error bound) over
// chains of 8k to 1M states at the configured nz: capital grids as the
// solver's, the policy a savings rule (k' the grid point nearest
// (1 - delta) k + s z k^alpha, s keeping the mean steady state), so that the
// chain moves as slowly and as far as a solved model's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis.h"
#include "globalvars.h"
#include "host.h"

namespace {

SolutionPair savingsRulePair(int gridPoints)
{
    SolutionPair pair;
    pair.nk = gridPoints;
    pair.nz = nz;
    pair.alpha = alpha;
    pair.beta = beta;
    pair.delta = delta;
    pair.mu = mu;
    pair.rho = rho;
    pair.Z.resize(nz);
    pair.P.resize(static_cast<std::size_t>(nz) * nz);
    ar1(3.0, pair.Z.data(), pair.P.data());
    const double a = steadyCapital(pair.Z.front()) * 0.95, b = steadyCapital(pair.Z.back()) * 1.05;
    const double h = (b - a) / (gridPoints - 1);
    pair.K.resize(gridPoints);
    for (int i = 0; i < gridPoints; ++i)
        pair.K[i] = i * h + a;
    const double kStar = steadyCapital(1.0);
    const double saving = delta * std::pow(kStar, 1 - alpha);
    pair.policy.resize(static_cast<std::size_t>(gridPoints) * nz);
    for (int i = 0; i < gridPoints; ++i)
        for (int j = 0; j < nz; ++j) {
            const double next = (1 - delta) * pair.K[i] + saving * pair.Z[j] * std::pow(pair.K[i], alpha);
            const long g = std::lround((next - a) / h);
            pair.policy[static_cast<long>(i) * nz + j] = static_cast<int>(std::clamp(g, 0L, gridPoints - 1L));
        }
    return pair;
}

void stationary(benchmark::State& state)
{
    const int gridPoints = static_cast<int>(state.range(0));
    const SolutionPair pair = savingsRulePair(gridPoints);
    Chain chain;
    std::string error;
    if (!makeChain(pair, chain, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    StationaryDistribution d;
    long classStates = 0;
    for (auto _ : state) {
        const RecurrentClasses classes = recurrentClasses(chain, (gridPoints / 2) * static_cast<long>(nz) + nz / 2);
        d = stationaryDistribution(chain, classes);
        classStates = classes.sizes.at(classes.chosen);
    }
    state.counters["states"] = static_cast<double>(chain.states());
    state.counters["class_states"] = static_cast<double>(classStates);
    state.counters["direct"] = d.method == "sparse LU";
    state.counters["residual"] = d.residualL1;
    state.counters["bound"] = d.errorBoundL1;
    state.SetLabel(d.method);
}

}  // namespace

// 8192 to 1048576 states.
BENCHMARK(stationary)
    ->RangeMultiplier(2)
    ->Range(8192 / nz, 1048576 / nz)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
