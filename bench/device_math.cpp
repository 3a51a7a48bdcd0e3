// The device layer's pow beside the system's: latency (each call waits for
// the previous result, as a bisection step does) and throughput (independent
// calls over an array), for the general path, the one-operation exponent -1
// and the vector forms at 4 and 8 lanes. The loops are compiled for fused
// multiply-add instructions, as the kernels' fma clone is, and the vector
// forms also with AVX2 integer vectors; glibc's 4-lane vector pow stands for
// comparison. Figures per element.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cmath>
#include <vector>

#include "deviceCode.h"

// In the vector ABI's naming, d means AVX2, N unmasked, 4 the lanes and vv two vector arguments.
// It is declared by hand because math.h offers no callable vector pow; linking needs glibc's
// libmvec. Arguments travel in 256-bit registers, so a caller must be compiled for AVX at least.
extern "C" __m256d _ZGVdN4vv_pow(__m256d x, __m256d y);

namespace {

// GCC vector extension: 32 bytes hold 4 doubles, and operators and indexing work lane by lane,
// which the lane macros rely on.
typedef double Double4 __attribute__((vector_size(32)));
// Eight lanes in 64 bytes. Neither target below names AVX-512, so unless the build's flags add it,
// each operation is done on two 32-byte halves.
typedef double Double8 __attribute__((vector_size(64)));

// Must stay a multiple of 8: the vector loops copy whole vectors and have no tail, so a remainder
// would run past the arrays. It must also stay a power of two for bases() to give each value once.
constexpr int arrayLength = 4096;

// Bases over the kernels' range of consumption and capital.
std::vector<double> bases()
{
    std::vector<double> xs(arrayLength);
    // The product wraps modulo 2^32, which leaves its remainder by 4096 intact, and the multiplier
    // is odd, so the remainders are 0 to 4095 in scattered order, each once. For n = 1 the
    // remainder is 2481 and the base about 24.28; for n = 2 they are 866 and about 8.51. Bases run
    // from 0.05 to just above 40.04, so none is zero or negative.
    for (int n = 0; n < arrayLength; ++n)
        xs[n] = 0.05 + 40.0 * ((n * 2654435761u) % arrayLength) / arrayLength;
    return xs;
}

// Each call's base is the previous result plus one: one dependent chain.
#define VFI_LATENCY(name, target, call)                               \
    target void name(benchmark::State& state)                         \
    {                                                                 \
        const double y = static_cast<double>(state.range(0)) / 100.0; \
        double x = 2.0;                                               \
        for (auto _ : state) {                                        \
            for (int n = 0; n < 256; ++n)                             \
                x = call(x, y) + 1.0;                                 \
            benchmark::DoNotOptimize(x);                              \
        }                                                             \
        state.SetItemsProcessed(state.iterations() * 256);            \
    }

// No call uses another's result, so the processor may overlap them. DoNotOptimize lets the
// output's address escape and ClobberMemory makes its stores count as read; without them the
// compiler could drop the loop's work.
#define VFI_THROUGHPUT(name, target, call)                            \
    target void name(benchmark::State& state)                         \
    {                                                                 \
        const double y = static_cast<double>(state.range(0)) / 100.0; \
        const std::vector<double> xs = bases();                       \
        std::vector<double> out(arrayLength);                         \
        for (auto _ : state) {                                        \
            for (int n = 0; n < arrayLength; ++n)                     \
                out[n] = call(xs[n], y);                              \
            benchmark::DoNotOptimize(out.data());                     \
            benchmark::ClobberMemory();                               \
        }                                                             \
        state.SetItemsProcessed(state.iterations() * arrayLength);    \
    }

// The fma target brings AVX with it, so a Double4 fits one register, but 256-bit integer
// operations need AVX2. The attribute makes no run-time check: the processor must have the
// instructions.
#define VFI_FMA __attribute__((target("fma"))) __attribute__((noinline))
#define VFI_AVX2 __attribute__((target("avx2,fma"))) __attribute__((noinline))

// Adding one keeps each base above 1, so the chain neither overflows nor reaches zero. At exponent
// -1 it goes 2, 1.5, 1.667 and settles near 1.618. The figure includes that addition.
VFI_LATENCY(systemPowLatency, VFI_FMA, ::pow)
VFI_THROUGHPUT(systemPowThroughput, VFI_FMA, ::pow)
VFI_LATENCY(devicePowLatency, VFI_FMA, gpu::pow)
VFI_THROUGHPUT(devicePowThroughput, VFI_FMA, gpu::pow)

// Lanes of V from consecutive bases; the chain feeds every lane its own result.
#define VFI_LANES_LATENCY(name, target, V)                            \
    target void name(benchmark::State& state)                         \
    {                                                                 \
        constexpr int lanes = sizeof(V) / sizeof(double);             \
        const double y = static_cast<double>(state.range(0)) / 100.0; \
        V x;                                                          \
        for (int l = 0; l < lanes; ++l)                               \
            x[l] = 2.0 + l;                                           \
        for (auto _ : state) {                                        \
            for (int n = 0; n < 256; ++n)                             \
                x = gpu::pow(x, y) + 1.0;                             \
            benchmark::DoNotOptimize(x);                              \
        }                                                             \
        state.SetItemsProcessed(state.iterations() * 256 * lanes);    \
    }

#define VFI_LANES_THROUGHPUT(name, target, V)                         \
    target void name(benchmark::State& state)                         \
    {                                                                 \
        constexpr int lanes = sizeof(V) / sizeof(double);             \
        const double y = static_cast<double>(state.range(0)) / 100.0; \
        const std::vector<double> xs = bases();                       \
        std::vector<double> out(arrayLength);                         \
        for (auto _ : state) {                                        \
            for (int n = 0; n < arrayLength; n += lanes) {            \
                V x;                                                  \
                __builtin_memcpy(&x, &xs[n], sizeof(V));              \
                const V p = gpu::pow(x, y);                           \
                __builtin_memcpy(&out[n], &p, sizeof(V));             \
            }                                                         \
            benchmark::DoNotOptimize(out.data());                     \
            benchmark::ClobberMemory();                               \
        }                                                             \
        state.SetItemsProcessed(state.iterations() * arrayLength);    \
    }

VFI_LANES_LATENCY(devicePow4Latency, VFI_FMA, Double4)
VFI_LANES_THROUGHPUT(devicePow4Throughput, VFI_FMA, Double4)
VFI_LANES_LATENCY(devicePow8Latency, VFI_FMA, Double8)
VFI_LANES_THROUGHPUT(devicePow8Throughput, VFI_FMA, Double8)
VFI_LANES_LATENCY(devicePow4LatencyAvx2, VFI_AVX2, Double4)
VFI_LANES_THROUGHPUT(devicePow4ThroughputAvx2, VFI_AVX2, Double4)
VFI_LANES_LATENCY(devicePow8LatencyAvx2, VFI_AVX2, Double8)
VFI_LANES_THROUGHPUT(devicePow8ThroughputAvx2, VFI_AVX2, Double8)

VFI_AVX2 void glibcPow4Throughput(benchmark::State& state)
{
    // This pow takes a vector exponent, so the one value is copied to all four lanes; an argument
    // of 35 gives 0.35.
    const __m256d y = _mm256_set1_pd(static_cast<double>(state.range(0)) / 100.0);
    const std::vector<double> xs = bases();
    std::vector<double> out(arrayLength);
    for (auto _ : state) {
        // Unaligned loads and stores, because a std::vector of doubles does not promise 32-byte
        // alignment.
        for (int n = 0; n < arrayLength; n += 4)
            _mm256_storeu_pd(&out[n], _ZGVdN4vv_pow(_mm256_loadu_pd(&xs[n]), y));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Items are elements, not calls: a 4-lane call counts as four, which makes the rate comparable
    // with the scalar loops.
    state.SetItemsProcessed(state.iterations() * arrayLength);
}

// Exponents in hundredths: -1 (the one-operation path at eta 2), -0.5 (eta
// 1.5) and 0.35 (alpha).
void generalExponents(benchmark::internal::Benchmark* b) { b->ArgName("y_x100")->Arg(-50)->Arg(35); }
// Benchmark arguments are integers, hence the hundredths. Only the scalar benchmarks take this
// list; the vector ones leave out -1.
void allExponents(benchmark::internal::Benchmark* b) { b->ArgName("y_x100")->Arg(-100)->Arg(-50)->Arg(35); }

}  // namespace

BENCHMARK(systemPowLatency)->Apply(allExponents);
BENCHMARK(devicePowLatency)->Apply(allExponents);
// A chain step counts once per lane, so this time per item is a call's latency divided by 4, not
// the latency itself.
BENCHMARK(devicePow4Latency)->Apply(generalExponents);
BENCHMARK(devicePow8Latency)->Apply(generalExponents);
BENCHMARK(devicePow4LatencyAvx2)->Apply(generalExponents);
BENCHMARK(devicePow8LatencyAvx2)->Apply(generalExponents);
BENCHMARK(systemPowThroughput)->Apply(allExponents);
BENCHMARK(devicePowThroughput)->Apply(allExponents);
BENCHMARK(devicePow4Throughput)->Apply(generalExponents);
BENCHMARK(devicePow8Throughput)->Apply(generalExponents);
BENCHMARK(devicePow4ThroughputAvx2)->Apply(generalExponents);
BENCHMARK(devicePow8ThroughputAvx2)->Apply(generalExponents);
BENCHMARK(glibcPow4Throughput)->Apply(generalExponents);

// Supplies main, so it stands outside the unnamed namespace. The registrations above have run by
// then, during static initialisation.
BENCHMARK_MAIN();
