// vfi: solves the growth model on the device and on the host, times both
// solves and prints how far the two solutions lie apart (GPU minus host, the
// entry of largest magnitude with its sign). Times are wall-clock seconds.
#include <chrono>
#include <iostream>

#include "blas.h"
#include "globalvars.h"
#include "gpu/vfiGPU.h"
#include "host.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void printLine(const char* label, double value) { std::cout << label << value << '\n' << std::flush; }

}  // namespace

int main()
{
    const int n = nk * nz;
    double* gpuV = allocDoubles(n, "the GPU value function");
    double* gpuG = allocDoubles(n, "the GPU policy function");
    double* cpuV = allocDoubles(n, "the host value function");
    double* cpuG = allocDoubles(n, "the host policy function");

    Clock::time_point start = Clock::now();
    vfiGPU(gpuV, gpuG);
    printLine("GPU Total Time: ", secondsSince(start));

    start = Clock::now();
    vfiCPU(cpuV, cpuG);
    printLine("CPU Solve Time: ", secondsSince(start));

    // GPU minus host, in place in the GPU arrays.
    cblas_daxpy(n, -1.0, cpuV, 1, gpuV, 1);
    cblas_daxpy(n, -1.0, cpuG, 1, gpuG, 1);
    const auto iv = cblas_idamax(n, gpuV, 1);
    const auto ip = cblas_idamax(n, gpuG, 1);
    printLine("Max Absolute Difference for CPU and GPU Value Functions : ", gpuV[iv]);
    printLine("Max Absolute Difference for CPU and GPU Policy Functions : ", gpuG[ip]);
    return 0;
}
