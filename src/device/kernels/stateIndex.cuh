#pragma once
// One thread per state: capital index along x, productivity index along y.
// Nothing compares them with nk or nz; the launch supplies exactly one
// thread per state (see launchShapes.h).
#include "deviceCode.h"

namespace gpu {

// The state of the thread `thread` of the running block.
VFI_DEVICE_FN int capitalIndex(Dim3 thread) { return blockIdx.x * blockDim.x + thread.x; }

VFI_DEVICE_FN int productivityIndex(Dim3 thread) { return blockIdx.y * blockDim.y + thread.y; }

// The same in a launch over the blocks firstBlock, firstBlock + 1, ... of a
// larger grid.
VFI_DEVICE_FN int capitalIndex(Dim3 thread, unsigned firstBlock)
{
    return (firstBlock + blockIdx.x) * blockDim.x + thread.x;
}

// The running thread's own state.
VFI_DEVICE_FN int capitalIndex() { return capitalIndex(threadIdx); }

VFI_DEVICE_FN int productivityIndex() { return productivityIndex(threadIdx); }

}  // namespace gpu
