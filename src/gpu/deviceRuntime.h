#pragma once
// The host side of the device as the GPU solver uses it: device arrays,
// copies back, kernel launches and the two vector operations, on CUDA and
// cuBLAS (VFI_CUDA) or on the CPU device layer. Every operation is checked:
// a failure is reported as "vfi: <operation> failed for <what>: <error>" on
// stderr and ends the solve (DeviceFailure), so no result of a failed operation is used.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "deviceCode.h"

#if defined(VFI_CUDA)
#include <cublas_v2.h>
#endif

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
// only the one.
struct StepChange {
    int n;
    int elementsPerBlock;
    const double* after;
    double* before;
    const char* what;
};

[[noreturn]] inline void fail(const char* operation, const char* what, const char* error)
{
    std::fflush(stdout);
    std::fprintf(stderr, "vfi: %s failed for %s: %s\n", operation, what, error);
    throw DeviceFailure{};
}

#if defined(VFI_CUDA)

inline constexpr const char* deviceName = "cuda";

// The CUDA runtime takes no settings of ours.
inline void checkDevice() {}

inline void check(cudaError_t status, const char* operation, const char* what)
{
    if (status != cudaSuccess)
        fail(operation, what, cudaGetErrorString(status));
}

inline void check(cublasStatus_t status, const char* operation, const char* what)
{
    if (status != CUBLAS_STATUS_SUCCESS)
        fail(operation, what, cublasGetStatusString(status));
}

inline double* deviceArray(int n, const char* what)
{
    void* p = nullptr;
    check(cudaMalloc(&p, static_cast<size_t>(n) * sizeof(double)), "cudaMalloc", what);
    return static_cast<double*>(p);
}

// Waits for the device work issued before it; device faults of earlier
// launches surface here.
inline void copyToHost(double* host, const double* device, int n, const char* what)
{
    check(cudaMemcpy(host, device, static_cast<size_t>(n) * sizeof(double), cudaMemcpyDeviceToHost), "cudaMemcpy",
          what);
}

inline void release(double* device, const char* what) { check(cudaFree(device), "cudaFree", what); }

// After a failure: release what can be released, report nothing more.
inline void releaseAfterFailure(double* device) { cudaFree(device); }

template <class... Params, class... Args>
void launch(const char* name, void (*kernel)(Params...), Dim3 grid, Dim3 block, Args&&... args)
{
    kernel<<<grid, block>>>(std::forward<Args>(args)...);
    check(cudaGetLastError(), "kernel launch", name);
}

// The device BLAS, with one cuBLAS handle for the life of the object.
class Blas {
public:
    Blas() { check(cublasCreate(&handle_), "cublasCreate", "the cuBLAS handle"); }
    ~Blas() { cublasDestroy(handle_); }  // also while a failure unwinds: nothing to report then
    Blas(const Blas&) = delete;
    Blas& operator=(const Blas&) = delete;

    // y := a*x + y over n elements.
    void axpy(int n, double a, const double* x, double* y, const char* what)
    {
        check(cublasDaxpy(handle_, n, &a, x, 1, y, 1), "cublasDaxpy", what);
    }

    // 1-based position of the first element of largest magnitude, never 0.
    int iamax(int n, const double* x, const char* what)
    {
        int position = 0;
        check(cublasIdamax(handle_, n, x, 1, &position), "cublasIdamax", what);
        if (position < 1)
            fail("cublasIdamax", what, "no element (position 0)");
        return position;
    }

    // y := a*x + y, then the 1-based position of y's first element of largest magnitude.
    int axpyThenIamax(int n, double a, const double* x, double* y, const char* what)
    {
        axpy(n, a, x, y, what);
        return iamax(n, y, what);
    }

private:
    cublasHandle_t handle_ = nullptr;
};

// A launch of kernel, then the change it made: before := before - after,
// the launch having written after, and the 1-based position of before's
// first element of largest magnitude, never 0 (see StepChange).
template <class... Params, class... Args>
int launchThenChange(Blas& blas, const StepChange& change, const char* name, void (*kernel)(Params...), Dim3 grid,
                     Dim3 block, Args&&... args)
{
    launch(name, kernel, grid, block, std::forward<Args>(args)...);
    return blas.axpyThenIamax(change.n, -1.0, change.after, change.before, change.what);
}

#else  // the CPU device layer

inline constexpr const char* deviceName = "device layer";

// Before the first operation: a VFI_DEVICE_* variable the layer cannot use
// ends the solve, reported as such, before anything runs.
inline void checkDevice()
{
    if (const char* problem = devicelayer::environmentProblem()) {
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

class Blas {
public:
    void axpy(int n, double a, const double* x, double* y, const char* what)
    {
        check(devicelayer::daxpy(n, a, x, 1, y, 1), "daxpy", what);
    }

    int iamax(int n, const double* x, const char* what)
    {
        int position = 0;
        check(devicelayer::idamax(n, x, 1, &position), "idamax", what);
        if (position < 1)
            fail("idamax", what, "no element (position 0)");
        return position;
    }

    // One pass of the workers with the results of axpy, then iamax of y.
    int axpyThenIamax(int n, double a, const double* x, double* y, const char* what)
    {
        int position = 0;
        const char* failed = nullptr;
        const devicelayer::Status status = devicelayer::daxpyThenIdamax(n, a, x, 1, y, 1, &position, &failed);
        check(status, failed, what);
        if (position < 1)
            fail("idamax", what, "no element (position 0)");
        return position;
    }
};

// The launch and the search in one pass of the workers: each block's states
// are searched right after the block, while they are in its core's cache.
// Of before only the element at the position is written.
template <class... Params, class... Args>
int launchThenChange(Blas&, const StepChange& change, const char* name, void (*kernel)(Params...), Dim3 grid,
                     Dim3 block, Args&&... args)
{
    const devicelayer::Change searched{change.n, change.elementsPerBlock, -1.0, change.after, change.before};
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

#endif

}  // namespace gpu
