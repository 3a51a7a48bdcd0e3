#pragma once
// The device runtime on CUDA and cuBLAS; included by deviceRuntime.h, which
// states what it provides.
#include <cublas_v2.h>

#include <utility>

#include "deviceCode.h"
#include "deviceRuntimeBase.h"

namespace gpu {

inline constexpr const char* deviceName = "cuda";

// A GPU runs no worker threads of ours.
inline int deviceWorkers() { return 0; }

// The CUDA runtime takes no settings of ours.
inline void checkDevice() {}

// A GPU runs the solves of one process one after another.
inline constexpr bool solvesSideBySide = false;
struct SolveScope {
    explicit SolveScope(bool) {}
};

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

// Host memory is no GPU's: the job's shared memory only stages the values.
inline constexpr bool adoptsHostMemory = false;

inline double* adoptedArray(double*, int, const char* what)
{
    fail("cudaMalloc", what, "host memory cannot be a device array");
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

// cuBLAS's axpy writes every difference into before.
inline constexpr bool changeHoldsEveryDifference = true;

// A launch of kernel, then the change it made: before := before - after,
// the launch having written after, and the 1-based position of before's
// first element of largest magnitude, never 0 (see StepChange).
template <class... Params, class... Args>
int launchThenChange(Blas& blas, const StepChange& change, const char* name, void (*kernel)(Params...), Dim3 grid,
                     Dim3 block, Args&&... args)
{
    if (change.keepBefore)
        fail("cublasDaxpy", change.what, "before is always written on a GPU");
    launch(name, kernel, grid, block, std::forward<Args>(args)...);
    return blas.axpyThenIamax(change.n, -1.0, change.after, change.before, change.what);
}

}  // namespace gpu
