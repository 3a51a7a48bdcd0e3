#pragma once
// Launch shapes of the GPU solver's kernels.
#include "deviceCode.h"

namespace gpu {

struct LaunchShape {
    Dim3 grid;
    Dim3 block;
};

// ar1: one block of exactly nz threads (its barrier orders one block only).
inline LaunchShape productivityShape(int nz) { return {dims(1), dims(nz)}; }

// kGrid: nk/block_size blocks of block_size threads, one per capital point.
inline LaunchShape capitalShape(int nk, int block_size) { return {dims(nk / block_size), dims(block_size)}; }

// vfInit, vfStep: nk/block_size blocks of block_size x nz threads, one per
// state; whole blocks only, so block_size must divide nk.
inline LaunchShape stateShape(int nk, int nz, int block_size) { return {dims(nk / block_size), dims(block_size, nz)}; }

// The warm step (vfStepWarm). On the device layer one call walks a whole
// block, and each call costs about as much as a few states' walks: the
// blocks are as wide as leaves each of the workers at least
// warmBlocksPerWorker of them (the shares are balanced, and taken over, in
// whole blocks), block_size times a power of two that divides nk, within a
// block's most threads. Its states
// do not depend on the shape, so neither does the result. On a GPU,
// stateShape: a thread per state.
inline constexpr int warmBlocksPerWorker = 16;

inline LaunchShape warmStepShape(int nk, int nz, int block_size, int workers)
{
    int width = block_size;
    if constexpr (callRunsWholeBlock)
        while (nk % (2 * width) == 0 && nk / (2 * width) >= warmBlocksPerWorker * workers &&
               2u * width * nz <= maxThreadsPerBlock)
            width *= 2;
    return stateShape(nk, nz, width);
}

// The states of one block of stateShape: block b holds the capital indices
// b*block_size .. (b+1)*block_size - 1 at every productivity index, so the
// states b*T .. (b+1)*T - 1 (capital-major), T its threads.
inline int statesPerBlock(const LaunchShape& states)
{
    return static_cast<int>(states.block.x * states.block.y * states.block.z);
}

}  // namespace gpu
