#pragma once
// What the device runtime of every backend shares: the failure that ends a
// solve, its report, and the change a step makes (see deviceRuntime.h).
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
