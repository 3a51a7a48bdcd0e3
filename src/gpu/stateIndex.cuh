#pragma once
// One thread per state: capital index along x, productivity index along y.
// Nothing compares them with nk or nz; the launch supplies exactly one
// thread per state (see launchShapes.h).
#include "deviceCode.h"

namespace gpu {

VFI_DEVICE_FN int capitalIndex() { return blockIdx.x * blockDim.x + threadIdx.x; }

VFI_DEVICE_FN int productivityIndex() { return blockIdx.y * blockDim.y + threadIdx.y; }

}  // namespace gpu
