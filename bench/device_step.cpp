// One Bellman step of the device solve at the configured settings: the vfStep
// launch alone, on a value function some steps into the solve, on 1, 2, 4,
// ... workers and on one per core the process may use. Its time beside a whole step's
// (bench_device_solve) and the layer's fixed cost (bench_device_layer_ops)
// tells how much of a step the kernel's own work is.
#include <benchmark/benchmark.h>

#include <utility>

#include "globalvars.h"
#include "tauchenWidth.h"

#include "ar1.cuh"
#include "kGrid.cuh"
#include "vfInit.cuh"
#include "vfStep.cuh"

#include "deviceRuntime.h"
#include "launchShapes.h"

namespace {

// Steps run before timing: the brackets and the bisections' paths are then
// those of the solve's later steps.
constexpr int warmUpSteps = 50;

void maximisingStep(benchmark::State& state)
{
    using namespace gpu;
    devicelayer::setWorkers(static_cast<int>(state.range(0)));
    const int ns = nk * nz;
    double* const K = deviceArray(nk, "K");
    double* const Z = deviceArray(nz, "Z");
    double* const P = deviceArray(nz * nz, "P");
    double* V0 = deviceArray(ns, "V0");
    double* V = deviceArray(ns, "V");
    double* const G = deviceArray(ns, "G");
    const LaunchShape states = stateShape(nk, nz, block_size);
    const LaunchShape productivity = productivityShape(nz);
    const LaunchShape capital = capitalShape(nk, block_size);
    launch("ar1", ar1, productivity.grid, productivity.block, nz, tauchenWidth, mu, sigma, rho, Z, P);
    launch("kGrid", kGrid, capital.grid, capital.block, nk, nz, beta, alpha, delta, Z, K);
    launch("vfInit", vfInit, states.grid, states.block, nz, eta, beta, alpha, delta, Z, V0);
    const auto step = [&] {
        launch("vfStep", vfStep, states.grid, states.block, nk, nz, eta, beta, alpha, delta, maxtype, false, K, Z, P,
               V0, V, G);
    };
    for (int s = 0; s < warmUpSteps; ++s) {
        step();
        std::swap(V0, V);
    }
    for (auto _ : state)
        step();
    state.counters["ns per state"] = benchmark::Counter(static_cast<double>(ns) * state.iterations(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (double* a : {K, Z, P, V0, V, G})
        release(a, "array");
}

// 1, 2, 4, ... workers and one per core the process may use.
void workerCounts(benchmark::internal::Benchmark* b)
{
    const int cores = devicelayer::usableCores();
    for (int w = 1; w < cores; w *= 2)
        b->Arg(w);
    b->Arg(cores);
}

}  // namespace

BENCHMARK(maximisingStep)->Apply(workerCounts)->ArgName("workers")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
