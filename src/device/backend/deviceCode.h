#pragma once
// What the device code is written against. nvcc (VFI_CUDA) compiles it for a
// GPU; otherwise the host compiler compiles it as ordinary C++ for the CPU
// device layer. All device code lives in namespace gpu, apart from the host
// routines of the same names.
//
// Math: unqualified pow, exp, log and sqrt resolve to the device math
// library: CUDA's under nvcc; under the host compiler the device layer's own
// (devicemath.h), brought in below; fma is the system's there. Only an explicit fma fuses: nvcc
// builds with --fmad=false, the host compiler with -ffp-contract=off.

#define VFI_UNROLL_TEXT(text) #text

#if defined(VFI_CUDA)
#if !defined(__CUDACC__)
#error "VFI_CUDA device code must be compiled by nvcc"
#endif
#include <cuda_runtime.h>
#include <math.h>

#define VFI_DEVICE_FN __device__ __forceinline__
#define VFI_DEVICE_LAMBDA
#define VFI_KERNEL __global__
// A device function that several kernels call: inlined in each, so every
// unit that launches one compiles its definition.
#define VFI_SHARED_DEVICE_FN __device__ __forceinline__
#define VFI_SHARED_DEVICE_FN_IN_EVERY_UNIT 1
// Unrolls the loop that follows n times (its trip count need not be known).
#define VFI_UNROLL(n) _Pragma(VFI_UNROLL_TEXT(unroll n))

namespace gpu {
using Dim3 = dim3;
__device__ __forceinline__ long long bitsOfDouble(double d) { return __double_as_longlong(d); }
// On a GPU every thread runs straight through its kernel and waits at the barrier.
__device__ __forceinline__ bool inSegment(int) { return true; }
__device__ __forceinline__ void barrier() { __syncthreads(); }
// A GPU runs every thread on its own: a kernel's lane group is the thread itself.
__device__ __forceinline__ int takeThreads(int) { return 1; }
__device__ __forceinline__ Dim3 threadOfLane(int) { return threadIdx; }
// A kernel's call runs one thread, however wide its block.
inline constexpr bool callRunsWholeBlock = false;
inline constexpr unsigned maxThreadsPerBlock = 1024;
}  // namespace gpu

#else
#include <math.h>

#include "devicelayer.h"
#include "devicemath.h"

// Device functions are inlined into the kernels, as on a GPU, so that each
// kernel clone below compiles them for its own processor.
#define VFI_DEVICE_FN __attribute__((always_inline)) inline
// The same for a lambda inside device code: otherwise it may stay a function
// of its own, compiled for the default processor only.
#define VFI_DEVICE_LAMBDA __attribute__((always_inline))
// On x86-64 each kernel is also compiled for processors with fused
// multiply-add, chosen when the program loads: the kernels' explicit fma then
// is one instruction instead of a library call. Both clones compute the same
// numbers, since fma rounds once either way. Not under ThreadSanitizer, whose
// runtime is not yet started when the loader picks the clone, nor under
// AddressSanitizer: the clones run the same source, and one copy of each
// kernel halves what the instrumented build compiles.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define VFI_KERNEL __attribute__((target_clones("fma", "default")))
#define VFI_SHARED_DEVICE_FN __attribute__((target_clones("fma", "default")))
#else
#define VFI_KERNEL inline
#define VFI_SHARED_DEVICE_FN
#endif
// VFI_SHARED_DEVICE_FN: a device function that several kernels call, the
// largest part of each. On the device layer it is one function, defined in
// one unit and cloned for each processor as a kernel is, so that its body
// compiles once rather than in every kernel and every unit that launches one.
#define VFI_SHARED_DEVICE_FN_IN_EVERY_UNIT 0
#define VFI_UNROLL(n) _Pragma(VFI_UNROLL_TEXT(GCC unroll n))

namespace gpu {
using devicelayer::barrier;
using devicelayer::blockDim;
using devicelayer::blockIdx;
using devicelayer::Dim3;
using devicelayer::DoubleVector;
using devicelayer::exp;
using devicelayer::gridDim;
using devicelayer::inSegment;
using devicelayer::log;
using devicelayer::maxThreadsPerBlock;
using devicelayer::pow;
using devicelayer::sqrt;
using devicelayer::takeThreads;
using devicelayer::threadIdx;
using devicelayer::threadOfLane;
VFI_DEVICE_FN long long bitsOfDouble(double d) { return __builtin_bit_cast(long long, d); }
// A kernel that takes every thread of its block (takeThreads) runs the block
// in one call, so a wider block costs no more calls than a narrow one.
inline constexpr bool callRunsWholeBlock = true;
}  // namespace gpu
#endif

namespace gpu {
// A launch shape from int sizes (the index types of the device are unsigned).
inline Dim3 dims(int x, int y = 1, int z = 1)
{
    return Dim3{static_cast<unsigned>(x), static_cast<unsigned>(y), static_cast<unsigned>(z)};
}
}  // namespace gpu
