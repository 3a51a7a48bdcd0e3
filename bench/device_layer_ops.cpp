// The device layer's own costs at the solver's sizes, per operation: a
// launch of an empty kernel (hand-out, wake-up and join of the workers), the
// two vector operations over nk * nz elements and the fused form the solver
// uses, a vector operation of one element (the pool's wake-up and join
// alone), and the whole fixed cost of one Bellman step of the solver (an empty
// launch of the step's shape with the search of the change in its pass, the
// copy of one double to the host; and the same in two passes), on 1 worker
// and on one per core the process may use.
//
// The empty kernel takes its threads in lanes, as many as the Bellman step
// does, so that a launch makes as many calls as the step's; emptyLaunchOneThreadPerCall
// shows the cost of a kernel that runs one thread per call.
#include <benchmark/benchmark.h>

#include "deviceTraits.cuh"
#include "devicelayer.h"
#include "globalvars.h"
#include "vectorOperations.h"

namespace {

const int cores = devicelayer::usableCores();

void emptyKernel() { devicelayer::takeThreads(gpu::laneWidth); }

void oneThreadKernel() {}

struct DeviceVector {
    explicit DeviceVector(int n) : n(n)
    {
        void* p = nullptr;
        devicelayer::deviceMalloc(&p, sizeof(double) * n);
        data = static_cast<double*>(p);
        for (int k = 0; k < n; ++k)
            data[k] = 1.0 / (k + 1);  // the benchmark fills it directly, as a kernel would
    }
    ~DeviceVector() { devicelayer::deviceFree(data); }
    int n;
    double* data = nullptr;
};

// The Bellman step's launch shape.
const devicelayer::Dim3 stepGrid{static_cast<unsigned>(nk / block_size)};
const devicelayer::Dim3 stepBlock{static_cast<unsigned>(block_size), static_cast<unsigned>(nz)};

void emptyLaunch(benchmark::State& state)
{
    devicelayer::setWorkers(static_cast<int>(state.range(0)));
    for (auto _ : state)
        devicelayer::launch(emptyKernel, stepGrid, stepBlock);
}

void emptyLaunchOneThreadPerCall(benchmark::State& state)
{
    devicelayer::setWorkers(static_cast<int>(state.range(0)));
    for (auto _ : state)
        devicelayer::launch(oneThreadKernel, stepGrid, stepBlock);
}

// One element: worker 0 updates it, every other worker finds an empty part.
void daxpyOfOneElement(benchmark::State& state)
{
    devicelayer::setWorkers(static_cast<int>(state.range(0)));
    DeviceVector x(1), y(1);
    for (auto _ : state) {
        devicelayer::daxpy(1, -1.0, x.data, 1, y.data, 1);
        benchmark::ClobberMemory();
    }
}

void daxpy(benchmark::State& state)
{
    devicelayer::setWorkers(static_cast<int>(state.range(0)));
    DeviceVector x(nk * nz), y(nk * nz);
    for (auto _ : state) {
        devicelayer::daxpy(x.n, -1.0, x.data, 1, y.data, 1);
        benchmark::ClobberMemory();
    }
}

void idamax(benchmark::State& state)
{
    devicelayer::setWorkers(static_cast<int>(state.range(0)));
    DeviceVector x(nk * nz);
    int position = 0;
    for (auto _ : state) {
        devicelayer::idamax(x.n, x.data, 1, &position);
        benchmark::DoNotOptimize(position);
    }
}

void daxpyThenIdamax(benchmark::State& state)
{
    devicelayer::setWorkers(static_cast<int>(state.range(0)));
    DeviceVector x(nk * nz), y(nk * nz);
    int position = 0;
    const char* failed = nullptr;
    for (auto _ : state) {
        devicelayer::daxpyThenIdamax(x.n, -1.0, x.data, 1, y.data, 1, &position, &failed);
        benchmark::DoNotOptimize(position);
    }
}

// What the solver spends per step besides the step's own work: the launch
// with the search of the change in its pass, the copy of one double.
void perStepOverhead(benchmark::State& state)
{
    devicelayer::setWorkers(static_cast<int>(state.range(0)));
    DeviceVector V0(nk * nz), V(nk * nz);
    const devicelayer::Change searched{V0.n, block_size * nz, -1.0, V.data, V0.data};
    int position = 0;
    const char* failed = nullptr;
    double change = 0.0;
    for (auto _ : state) {
        devicelayer::launchThenLargestChange(searched, &position, &failed, emptyKernel, stepGrid, stepBlock);
        devicelayer::deviceMemcpyToHost(&change, V0.data + (position - 1), sizeof change);
        benchmark::DoNotOptimize(change);
    }
}

// The same with the launch and the search as two operations, each a pass of the workers.
void perStepOverheadInTwoPasses(benchmark::State& state)
{
    devicelayer::setWorkers(static_cast<int>(state.range(0)));
    DeviceVector V0(nk * nz), V(nk * nz);
    int position = 0;
    const char* failed = nullptr;
    double change = 0.0;
    for (auto _ : state) {
        devicelayer::launch(emptyKernel, stepGrid, stepBlock);
        devicelayer::daxpyThenIdamax(V0.n, -1.0, V.data, 1, V0.data, 1, &position, &failed);
        devicelayer::deviceMemcpyToHost(&change, V0.data + (position - 1), sizeof change);
        benchmark::DoNotOptimize(change);
    }
}

void workerCounts(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(cores)->ArgName("workers"); }

BENCHMARK(emptyLaunch)->Apply(workerCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(emptyLaunchOneThreadPerCall)->Apply(workerCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(daxpyOfOneElement)->Apply(workerCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(daxpy)->Apply(workerCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(idamax)->Apply(workerCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(daxpyThenIdamax)->Apply(workerCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(perStepOverhead)->Apply(workerCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(perStepOverheadInTwoPasses)->Apply(workerCounts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
