#pragma once
// The host side of the device as the GPU solver uses it: device arrays,
// copies back, kernel launches and the change a step makes, on CUDA and
// cuBLAS (VFI_CUDA, deviceRuntimeCuda.h) or on the CPU device layer
// (deviceRuntimeLayer.h). Every operation is checked: a failure is reported
// as "vfi: <operation> failed for <what>: <error>" on stderr and ends the
// solve (DeviceFailure), so no result of a failed operation is used.
//
// Each backend provides, in namespace gpu:
//   deviceName                  what the solve runs on, for the programs' output
//   deviceWorkers()             the device layer's worker threads; 0 on a GPU
//   checkDevice()               before the first operation: settings the device cannot use end the solve
//   check(status, op, what)     reports a failed status of the backend
//   deviceArray(n, what)        n doubles on the device
//   copyToHost(host, d, n, what)  n doubles back, after the device work issued before
//   release(d, what), releaseAfterFailure(d)
//   launch(name, kernel, grid, block, args...)
//   Blas                        what the vector operations keep (a cuBLAS handle; nothing on the layer)
//   launchThenChange(blas, change, name, kernel, grid, block, args...)
//                               a launch, then the position of the change it made (StepChange)
//   changeHoldsEveryDifference  whether launchThenChange leaves every difference in before
#include <cstdio>

#include "deviceCode.h"

namespace gpu {

// Thrown once a failure has been reported; the GPU solver releases its device
// arrays and returns non-zero.
struct DeviceFailure {};

// The change a Bellman step makes, as launchThenChange finds it: the
// element of largest magnitude of before - after over n elements, the
// launch writing after, its block b the elements b*elementsPerBlock ..
// (b+1)*elementsPerBlock - 1 and no other. Afterwards before holds that
// difference at the position found; its other elements are the differences
// under CUDA and as they were on the device layer, and the caller reads back
// only the one. With keepBefore (on the device layer only) before is not
// written at all, as other processes read it meanwhile; the caller forms the
// difference at the position itself.
struct StepChange {
    int n;
    int elementsPerBlock;
    const double* after;
    double* before;
    const char* what;
    bool keepBefore = false;
};

[[noreturn]] inline void fail(const char* operation, const char* what, const char* error)
{
    std::fflush(stdout);
    std::fprintf(stderr, "vfi: %s failed for %s: %s\n", operation, what, error);
    throw DeviceFailure{};
}

}  // namespace gpu

#if defined(VFI_CUDA)
#include "deviceRuntimeCuda.h"
#else
#include "deviceRuntimeLayer.h"
#endif
