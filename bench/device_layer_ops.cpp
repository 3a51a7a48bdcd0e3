// The device layer's own costs at the solver's sizes, per operation: a
// launch of an empty kernel (hand-out, wake-up and join of the workers) and
// the two vector operations over nk * nz elements, on 1 worker and on one
// per core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "devicelayer.h"
#include "globalvars.h"

namespace {

const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

void emptyKernel() {}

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

void emptyLaunch(benchmark::State& state)
{
    devicelayer::setWorkers(static_cast<int>(state.range(0)));
    const devicelayer::Dim3 grid{static_cast<unsigned>(nk / block_size)};
    const devicelayer::Dim3 block{static_cast<unsigned>(block_size), static_cast<unsigned>(nz)};
    for (auto _ : state)
        devicelayer::launch(emptyKernel, grid, block);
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

void workerCounts(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(cores)->ArgName("workers"); }

BENCHMARK(emptyLaunch)->Apply(workerCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(daxpy)->Apply(workerCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(idamax)->Apply(workerCounts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
