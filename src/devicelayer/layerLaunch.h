#pragma once
// The host side of a kernel launch on the device layer: over a grid of
// blocks of threads, and followed by the search for the change it made.
#if !defined(VFI_DEVICELAYER_FACE)
#error "include devicelayer.h, the device layer's face, not its parts"
#endif
#include <tuple>
#include <type_traits>

#include "layerKernel.h"
#include "layerMemory.h"
#include "layerStatus.h"

namespace devicelayer {

// Runs body(args) for every thread of the grid (see launch below).
Status runGrid(Dim3 grid, Dim3 block, void (*body)(const void*), const void* args);

namespace detail {
template <class T>
bool isDeviceArgument(const T& value)
{
    if constexpr (std::is_pointer_v<T>)
        return value == nullptr || isDeviceRange(value, 0);
    else
        return true;
}

template <class... Params>
struct Launch {
    void (*kernel)(Params...);
    std::tuple<Params...> args;
    static void run(const void* self)
    {
        const Launch& launch = *static_cast<const Launch*>(self);
        std::apply(launch.kernel, launch.args);
    }
    bool argumentsOnDevice() const
    {
        return std::apply([](const Params&... p) { return (isDeviceArgument(p) && ...); }, args);
    }
};
}  // namespace detail

// Launches kernel over grid blocks of block threads. The arguments are
// converted to the kernel's parameter types and copied, as a GPU launch
// does; every pointer among them must be null or point into a live device
// allocation.
template <class... Params, class... Args>
Status launch(void (*kernel)(Params...), Dim3 grid, Dim3 block, Args&&... args)
{
    static_assert(sizeof...(Params) == sizeof...(Args), "kernel argument count");
    detail::Launch<Params...> launch{kernel, std::tuple<Params...>(std::forward<Args>(args)...)};
    if (!launch.argumentsOnDevice())
        return Status::invalidDevicePointer;
    return runGrid(grid, block, &detail::Launch<Params...>::run, &launch);
}

// --- a launch and the change it makes -----------------------------------
// The vectors of launchThenLargestChange: n elements of unit stride, x
// written by the launch, block b (counted x fastest) writing x's elements
// b*unit .. (b+1)*unit - 1 and no other element of x or y.
struct Change {
    int n;
    int unit;
    double a;
    const double* x;
    double* y;
    bool keepY = false;  // y is not written at all (others read it meanwhile)
};

namespace detail {
Status runGridThenLargestChange(Dim3 grid, Dim3 block, void (*body)(const void*), const void* args,
                                const Change& change, int* position, const char** failedOperation);
}  // namespace detail

// launch(kernel, grid, block, args...), then what daxpy(n, a, x, 1, y, 1)
// and idamax(n, y, 1, position) would give, in one pass of the workers:
// each block's elements are searched right after the block ran, by its
// worker, while they are in its core's cache. Of y only the element at
// *position is written, with its y + a*x, unless change.keepY; the others
// keep their values (the caller reads back that one, and its next launch
// writes the rest anew).
// n must be the number of blocks times unit. Counts as one call of launch,
// daxpy and idamax; on failure *failedOperation is "launch", "daxpy" or
// "idamax", and y is left as it was.
template <class... Params, class... Args>
Status launchThenLargestChange(const Change& change, int* position, const char** failedOperation,
                               void (*kernel)(Params...), Dim3 grid, Dim3 block, Args&&... args)
{
    static_assert(sizeof...(Params) == sizeof...(Args), "kernel argument count");
    *position = 0;
    *failedOperation = nullptr;
    detail::Launch<Params...> launch{kernel, std::tuple<Params...>(std::forward<Args>(args)...)};
    if (!launch.argumentsOnDevice()) {
        *failedOperation = "launch";
        return Status::invalidDevicePointer;
    }
    return detail::runGridThenLargestChange(grid, block, &detail::Launch<Params...>::run, &launch, change, position,
                                            failedOperation);
}

}  // namespace devicelayer
