// vfi: solves the growth model on the device and on the host, times both
// solves and prints how far the two solutions lie apart (GPU minus host, the
// entry of largest magnitude with its sign). Times are wall-clock seconds.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "blas.h"
#include "globalvars.h"
#include "host.h"
#include "vfiGPU.h"
#include "wallClock.h"

namespace {

void printLine(const char* label, double value) { std::cout << label << value << '\n' << std::flush; }

// A line that did not reach standard output (a full disk, a closed
// descriptor) is a failure, as in the standard tools: say so on stderr.
bool outputWritten()
{
    if (std::cout)
        return true;
    std::fprintf(stderr, "vfi: write error on standard output\n");
    return false;
}

// A solve that stopped at the step cap, ended on a change that is not finite,
// left a value that is not finite, or whose warm search the full search does
// not bear out gives no numbers worth printing: say which solver and why on
// stderr.
bool solved(const char* solver, const SolveResult& info, const double* V)
{
    std::cout << std::flush;
    if (info.fullSearchDisagrees) {
        std::fprintf(stderr, "vfi: the %s solver did not converge: %s\n", solver,
                     fullSearchDisagreement(info, buildSettings.tol).c_str());
        return false;
    }
    if (info.stepCapReached) {
        std::fprintf(stderr, "vfi: the %s solver did not converge: stopped at maxsteps, %d steps, last change %g%s\n",
                     solver, info.steps, info.change, info.lastStepEvaluated ? " (a policy-evaluation step)" : "");
        return false;
    }
    const std::string failure = nonFiniteSolve(solver, info, V, buildSettings.nk, buildSettings.nz);
    if (!failure.empty()) {
        std::fprintf(stderr, "vfi: %s\n", failure.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main()
{
    const int n = buildSettings.nk * buildSettings.nz;
    double* gpuV = allocDoubles(n, "the GPU value function");
    double* gpuG = allocDoubles(n, "the GPU policy function");
    double* cpuV = allocDoubles(n, "the host value function");
    double* cpuG = allocDoubles(n, "the host policy function");

    const auto release = [&] {
        for (double* array : {gpuV, gpuG, cpuV, cpuG})
            std::free(array);
    };

    SolveResult gpuInfo;
    WallClock::time_point start = WallClock::now();
    const int gpuStatus = vfiGPU(gpuV, gpuG, buildSettings, nullptr, &gpuInfo);
    const double gpuTime = secondsSince(start);
    // The device solve's own two lines, as far as it got.
    if (gpuInfo.allocationSeconds)
        printLine("GPU Memory Allocation: ", *gpuInfo.allocationSeconds);
    if (gpuInfo.solveSeconds)
        printLine("GPU Solve Time: ", *gpuInfo.solveSeconds);
    if (gpuStatus != 0 || !solved("GPU", gpuInfo, gpuV) || !outputWritten()) {
        release();
        return EXIT_FAILURE;
    }
    printLine("GPU Total Time: ", gpuTime);
    if (!outputWritten()) {
        release();
        return EXIT_FAILURE;
    }

    SolveResult cpuInfo;
    start = WallClock::now();
    vfiCPU(cpuV, cpuG, buildSettings, nullptr, &cpuInfo);
    const double cpuTime = secondsSince(start);
    if (!solved("host", cpuInfo, cpuV)) {
        release();
        return EXIT_FAILURE;
    }
    printLine("CPU Solve Time: ", cpuTime);
    if (!outputWritten()) {
        release();
        return EXIT_FAILURE;
    }

    // GPU minus host, in place in the GPU arrays.
    cblas_daxpy(n, -1.0, cpuV, 1, gpuV, 1);
    cblas_daxpy(n, -1.0, cpuG, 1, gpuG, 1);
    const auto iv = cblas_idamax(n, gpuV, 1);
    const auto ip = cblas_idamax(n, gpuG, 1);
    printLine("Max Absolute Difference for CPU and GPU Value Functions : ", gpuV[iv]);
    printLine("Max Absolute Difference for CPU and GPU Policy Functions : ", gpuG[ip]);
    release();
    return outputWritten() ? 0 : EXIT_FAILURE;
}
