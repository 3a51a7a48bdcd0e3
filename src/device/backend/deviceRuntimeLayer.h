#pragma once
// The device runtime on the CPU device layer; included by deviceRuntime.h,
// which states what it provides.
#include <cstring>
#include <utility>

#include "deviceCode.h"
#include "deviceRuntimeBase.h"

namespace gpu {

inline constexpr const char* deviceName = "device layer";

// The worker threads the next solve runs on.
inline int deviceWorkers() { return devicelayer::workers(); }

// Solves run side by side, each issued from a thread of its own and run on
// it alone, while a SolveScope(true) lives on it; a SolveScope(false) keeps
// a solve's state apart and runs it on every worker (layerSolves.h).
inline constexpr bool solvesSideBySide = true;
using SolveScope = devicelayer::SolveScope;

// Before the first operation: a VFI_DEVICE_* variable the layer cannot use
// ends the solve, reported as such, before anything runs.
inline void checkDevice()
{
    const char* problem = devicelayer::environmentProblem();
    if (problem == nullptr)
        problem = devicelayer::workersProblem();
    if (problem != nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "vfi: %s\n", problem);
        throw DeviceFailure{};
    }
}

inline void check(devicelayer::Status status, const char* operation, const char* what)
{
    if (status != devicelayer::Status::success)
        fail(operation, what, devicelayer::statusString(status));
}

inline double* deviceArray(int n, const char* what)
{
    void* p = nullptr;
    check(devicelayer::deviceMalloc(&p, static_cast<size_t>(n) * sizeof(double)), "deviceMalloc", what);
    return static_cast<double*>(p);
}

// Memory of n doubles the caller owns (the job's, shared by the processes
// of a node) used as a device array.
inline constexpr bool adoptsHostMemory = true;

inline double* adoptedArray(double* memory, int n, const char* what)
{
    check(devicelayer::deviceAdopt(memory, static_cast<size_t>(n) * sizeof(double)), "deviceMalloc", what);
    return memory;
}

inline void copyToHost(double* host, const double* device, int n, const char* what)
{
    check(devicelayer::deviceMemcpyToHost(host, device, static_cast<size_t>(n) * sizeof(double)), "deviceMemcpyToHost",
          what);
}

inline void release(double* device, const char* what) { check(devicelayer::deviceFree(device), "deviceFree", what); }

inline void releaseAfterFailure(double* device) { devicelayer::deviceFree(device); }

template <class... Params, class... Args>
void launch(const char* name, void (*kernel)(Params...), Dim3 grid, Dim3 block, Args&&... args)
{
    check(devicelayer::launch(kernel, grid, block, std::forward<Args>(args)...), "kernel launch", name);
}

// The layer forms a step's change with its launch (launchThenChange), so it
// keeps no state for the vector operations.
struct Blas {};

// Only the difference at the position found is written into before.
inline constexpr bool changeHoldsEveryDifference = false;

// The launch and the search in one pass of the workers: each block's states
// are searched right after the block, while they are in its core's cache.
// Of before only the element at the position is written.
template <class... Params, class... Args>
int launchThenChange(Blas&, const StepChange& change, const char* name, void (*kernel)(Params...), Dim3 grid,
                     Dim3 block, Args&&... args)
{
    const devicelayer::Change searched{change.n,     change.elementsPerBlock, -1.0,
                                       change.after, change.before,           change.keepBefore};
    int position = 0;
    const char* failed = nullptr;
    const devicelayer::Status status = devicelayer::launchThenLargestChange(searched, &position, &failed, kernel, grid,
                                                                            block, std::forward<Args>(args)...);
    if (failed != nullptr && std::strcmp(failed, "launch") == 0)
        check(status, "kernel launch", name);
    check(status, failed, change.what);
    if (position < 1)
        fail("idamax", change.what, "no element (position 0)");
    return position;
}

}  // namespace gpu
