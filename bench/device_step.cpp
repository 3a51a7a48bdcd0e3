// One Bellman step of the device solve at the configured settings: the vfStep
// launch alone, on a value function some steps into the solve, on 1, 2, 4,
// ... workers and on one per core the process may use. Its time beside a whole step's
// (bench_device_solve) and the layer's fixed cost (bench_device_layer_ops)
// tells how much of a step the kernel's own work is. The same step repeated
// reads values that stay in every core's cache; steps in turn, as the solve
// runs them, read what the last step wrote, on many workers mostly on other
// cores: the difference is what moving those values between cores costs.
// Solver steps add what the solve adds to each step: the search of the
// change in the launch's pass and the copy of one double. Warm solver steps
// are the same steps with the warm device search (vfStepWarm), each walking
// from the choices the step before left in G.
#include <benchmark/benchmark.h>

#include <utility>

#include "globalvars.h"

#include "deviceRuntime.h"
#include "launchShapes.h"
#include "modelSetUp.h"
#include "solverStep.h"
#include "vfStep.cuh"

namespace {

// Steps run before timing: the brackets and the bisections' paths are then
// those of the solve's later steps.
constexpr int warmUpSteps = 50;

// The solve's arrays, some steps into the solve.
class Solve {
public:
    explicit Solve(int workers)
    {
        devicelayer::setWorkers(workers);
        gpu::setUpModel(buildSettings, K, Z, P, V0);
        for (int s = 0; s < warmUpSteps; ++s)
            stepInTurn();
        gpu::launchStateResources(buildSettings, states, K, Z, warm);
    }
    ~Solve()
    {
        for (double* a : {K, Z, P, V0, V, G, W})
            gpu::release(a, "array");
    }
    Solve(const Solve&) = delete;
    Solve& operator=(const Solve&) = delete;

    // A maximising step from V0 into V.
    void step()
    {
        gpu::launch("vfStep", gpu::vfStep, states.grid, states.block, nk, nz, eta, beta, alpha, delta, maxtype, false,
                    K, Z, P, V0, V, G);
    }

    // A step, after which the next reads what it wrote, as in the solve.
    void stepInTurn()
    {
        step();
        std::swap(V0, V);
    }

    // A step as the solve runs it: in turn, the change searched in the
    // launch's pass, and its one double copied back.
    void solverStep()
    {
        benchmark::DoNotOptimize(
            gpu::solverStep(buildSettings, blas, states, gpu::StepSearch::full, K, Z, P, V0, V, G, nullptr));
    }

    // The same with the warm device search.
    void warmSolverStep()
    {
        benchmark::DoNotOptimize(
            gpu::solverStep(buildSettings, blas, states, gpu::StepSearch::warm, K, Z, P, V0, V, G, &warm));
    }

    // The time per state of each step timed.
    void countStates(benchmark::State& state) const
    {
        state.counters["ns per state"] = benchmark::Counter(static_cast<double>(ns) * state.iterations(),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

private:
    gpu::Blas blas;
    const int ns = nk * nz;
    const gpu::LaunchShape states = gpu::stateShape(nk, nz, block_size);
    double* const K = gpu::deviceArray(nk, "K");
    double* const Z = gpu::deviceArray(nz, "Z");
    double* const P = gpu::deviceArray(nz * nz, "P");
    double* V0 = gpu::deviceArray(ns, "V0");
    double* V = gpu::deviceArray(ns, "V");
    double* const G = gpu::deviceArray(ns, "G");
    double* const W = gpu::deviceArray(gpu::warmArraysPerState * ns, "the warm arrays");  // for warm steps
    gpu::WarmArrays warm = gpu::warmArraysIn(W, ns);
};

// The same step again and again: what it reads stays in every core's cache.
void maximisingStep(benchmark::State& state)
{
    Solve solve(static_cast<int>(state.range(0)));
    for (auto _ : state)
        solve.step();
    solve.countStates(state);
}

// Steps in turn, as the solve runs them: what a step reads was written by
// the last one, on many workers mostly on other cores.
void maximisingStepsInTurn(benchmark::State& state)
{
    Solve solve(static_cast<int>(state.range(0)));
    for (auto _ : state)
        solve.stepInTurn();
    solve.countStates(state);
}

// Steps as the solve runs them.
void solverSteps(benchmark::State& state)
{
    Solve solve(static_cast<int>(state.range(0)));
    for (auto _ : state)
        solve.solverStep();
    solve.countStates(state);
}

// Warm steps as the solve runs them.
void warmSolverSteps(benchmark::State& state)
{
    Solve solve(static_cast<int>(state.range(0)));
    for (auto _ : state)
        solve.warmSolverStep();
    solve.countStates(state);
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
BENCHMARK(maximisingStepsInTurn)->Apply(workerCounts)->ArgName("workers")->Unit(benchmark::kMicrosecond);
BENCHMARK(solverSteps)->Apply(workerCounts)->ArgName("workers")->Unit(benchmark::kMicrosecond);
BENCHMARK(warmSolverSteps)->Apply(workerCounts)->ArgName("workers")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
