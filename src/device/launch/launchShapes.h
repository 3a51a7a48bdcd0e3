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

// The states of one block of stateShape: block b holds the capital indices
// b*block_size .. (b+1)*block_size - 1 at every productivity index, so the
// states b*T .. (b+1)*T - 1 (capital-major), T its threads.
inline int statesPerBlock(const LaunchShape& states)
{
    return static_cast<int>(states.block.x * states.block.y * states.block.z);
}

}  // namespace gpu
