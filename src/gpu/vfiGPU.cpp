// GPU solver: builds the productivity process, the capital grid and the
// initial value function on the device, then runs Bellman steps until the
// sup-norm change is at most tol. Per step one double comes back to the host;
// nothing is ever copied to the device.
#include "vfiGPU.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <utility>

#include "globalvars.h"

// All device code, in this one unit with the kernels.
#include "ar1.cuh"
#include "kGrid.cuh"
#include "vfInit.cuh"
#include "vfStep.cuh"

#include "deviceRuntime.h"
#include "launchShapes.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock seconds: processor time would add up every core the kernels run on.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void printLine(const char* label, double value) { std::cout << label << value << '\n' << std::flush; }

}  // namespace

const char* vfiDeviceName() { return gpu::deviceName; }

int vfiGPU(double* V, double* G) { return vfiGPU(V, G, nullptr); }

int vfiGPU(double* hostV, double* hostG, SolveInfo* info)
{
    using namespace gpu;
    const int ns = nk * nz;

    const Clock::time_point allocationStart = Clock::now();
    double* K = deviceArray(nk, "K");
    double* Z = deviceArray(nz, "Z");
    double* P = deviceArray(nz * nz, "P");
    double* first = deviceArray(ns, "the first value array");
    double* second = deviceArray(ns, "the second value array");
    double* Gd = deviceArray(ns, "G");
    printLine("GPU Memory Allocation: ", secondsSince(allocationStart));

    Blas blas;
    const LaunchShape states = stateShape(nk, nz, block_size);
    const LaunchShape productivity = productivityShape(nz);
    const LaunchShape capital = capitalShape(nk, block_size);
    launch("ar1", ar1, productivity.grid, productivity.block, nz, 3.0, mu, sigma, rho, Z, P);
    launch("kGrid", kGrid, capital.grid, capital.block, nk, nz, beta, alpha, delta, Z, K);
    launch("vfInit", vfInit, states.grid, states.block, nz, eta, beta, alpha, delta, Z, first);

    const Clock::time_point solveStart = Clock::now();
    double* V0 = first;  // read by the next step
    double* V = second;  // written by the next step
    double change = 1.0;
    int iter = 0;
    int steps = 0;
    while (std::fabs(change) > tol) {
        const bool evaluate = iter > 2 && iter % howard != 0;
        launch("vfStep", vfStep, states.grid, states.block, nk, nz, eta, beta, alpha, delta, maxtype, evaluate,
               K, Z, P, V0, V, Gd);
        // V0 := V0 - V in place; its element of largest magnitude is the change.
        blas.axpy(ns, -1.0, V, V0, "the change of the value function");
        const int m = blas.iamax(ns, V0, "the change of the value function");
        copyToHost(&change, V0 + (m - 1), 1, "the change of the value function");
        std::swap(V0, V);
        ++steps;
        if (info != nullptr) {
            info->steps = steps;
            info->change = change;
            if (info->onStep != nullptr)
                info->onStep(steps, change, info->context);
        }
        if (std::fabs(change) > tol)
            ++iter;
    }
    printLine("GPU Solve Time: ", secondsSince(solveStart));

    copyToHost(hostV, V0, ns, "V");
    copyToHost(hostG, Gd, ns, "G");
    release(K, "K");
    release(Z, "Z");
    release(P, "P");
    release(first, "the first value array");
    release(second, "the second value array");
    release(Gd, "G");
    return 0;
}
