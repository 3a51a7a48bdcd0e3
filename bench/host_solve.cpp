// Wall time of one host solve at the configured settings, with the number of
// Bellman steps and the time per state per step.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "globalvars.h"
#include "host.h"

static void hostSolve(benchmark::State& state)
{
    const long n = static_cast<long>(nk) * nz;
    double* V = allocDoubles(n, "V");
    double* G = allocDoubles(n, "G");
    SolveResult info;
    for (auto _ : state) {
        vfiCPU(V, G, nullptr, &info);
        benchmark::DoNotOptimize(V[0]);
    }
    const double steps = info.steps;
    state.counters["steps"] = steps;
    // Seconds per state per step (printed with an SI prefix, e.g. 1.8u).
    state.counters["per_state_step"] =
        benchmark::Counter(steps * static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::free(V);
    std::free(G);
}
BENCHMARK(hostSolve)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);

BENCHMARK_MAIN();
