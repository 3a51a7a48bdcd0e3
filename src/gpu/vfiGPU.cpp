// GPU solver: builds the productivity process, the capital grid and the
// initial value function on the device, then runs Bellman steps until a
// maximising step's sup-norm change is at most tol (a NaN change also ends
// it) or maxsteps steps have run. Per step one double comes back to the host; nothing is ever
// copied to the device.
#include "vfiGPU.h"

#include <chrono>
#include <iostream>

#include "globalvars.h"
#include "iterationRules.h"
#include "tauchenWidth.h"

// All device code, in this one unit with the kernels.
#include "ar1.cuh"
#include "kGrid.cuh"
#include "vfInit.cuh"
#include "vfStep.cuh"

#include "deviceRuntime.h"
#include "launchShapes.h"
#include "partitionedStep.h"
#include "solverStep.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock seconds: processor time would add up every core the kernels run on.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void printLine(const char* label, double value) { std::cout << label << value << '\n' << std::flush; }

}  // namespace

const char* vfiDeviceName() { return gpu::deviceName; }

int vfiDeviceWorkers() { return gpu::deviceWorkers(); }

int vfiGPU(double* V, double* G) { return vfiGPU(V, G, nullptr, nullptr); }

namespace {

// The device arrays, in allocation order.
enum Array { arrayK, arrayZ, arrayP, arrayFirst, arraySecond, arrayG, arrayCount };
const char* const arrayNames[arrayCount] = {"K", "Z", "P", "the first value array", "the second value array", "G"};

void solve(double* (&arrays)[arrayCount], double* hostV, double* hostG, const SolveRequest* request,
           SolveResult* result)
{
    using namespace gpu;
    const int ns = nk * nz;
    const int sizes[arrayCount] = {nk, nz, nz * nz, ns, ns, ns};
    checkDevice();

    const Clock::time_point allocationStart = Clock::now();
    for (int a = 0; a < arrayCount; ++a)
        arrays[a] = deviceArray(sizes[a], arrayNames[a]);
    double* const K = arrays[arrayK];
    double* const Z = arrays[arrayZ];
    double* const P = arrays[arrayP];
    double* const Gd = arrays[arrayG];
    const bool printTimes = request == nullptr || request->printTimes;
    if (printTimes)
        printLine("GPU Memory Allocation: ", secondsSince(allocationStart));

    Blas blas;
    const LaunchShape states = stateShape(nk, nz, block_size);
    const LaunchShape productivity = productivityShape(nz);
    const LaunchShape capital = capitalShape(nk, block_size);
    launch("ar1", ar1, productivity.grid, productivity.block, nz, tauchenWidth, mu, sigma, rho, Z, P);
    launch("kGrid", kGrid, capital.grid, capital.block, nk, nz, beta, alpha, delta, Z, K);
    launch("vfInit", vfInit, states.grid, states.block, nz, eta, beta, alpha, delta, Z, arrays[arrayFirst]);

    const Clock::time_point solveStart = Clock::now();
    double* V0 = arrays[arrayFirst];  // read by the next step
    double* V = arrays[arraySecond];  // written by the next step
    double change = 1.0;
    int iter = 0;            // steps done; a NaN change fails the test and ends the loop
    bool evaluated = false;  // the last step re-evaluated the policy
    const BlockPartition* const partition = request != nullptr ? request->partition : nullptr;
    while (continuesIterating(change, evaluated, iter, tol, maxsteps)) {
        evaluated = evaluatesPolicy(iter, howard);
        change = partition != nullptr ? partitionedStep(blas, *partition, states, evaluated, K, Z, P, V0, V, Gd)
                                      : solverStep(blas, states, evaluated, K, Z, P, V0, V, Gd);
        ++iter;
        reportStep(request, iter, change);
    }
    if (printTimes)
        printLine("GPU Solve Time: ", secondsSince(solveStart));
    if (result != nullptr)
        *result = solveResult(iter, change, evaluated, tol);

    copyToHost(hostV, V0, ns, "V");
    if (partition != nullptr)
        partition->gatherPolicy(*partition, hostG, Gd);
    else
        copyToHost(hostG, Gd, ns, "G");
    if (request != nullptr) {
        if (request->K != nullptr)
            copyToHost(request->K, K, nk, "K");
        if (request->Z != nullptr)
            copyToHost(request->Z, Z, nz, "Z");
        if (request->P != nullptr)
            copyToHost(request->P, P, nz * nz, "P");
    }
    for (int a = 0; a < arrayCount; ++a) {
        release(arrays[a], arrayNames[a]);
        arrays[a] = nullptr;
    }
}

}  // namespace

// Returns 0, or 1 after a failed device operation, which has been reported
// on stderr; the device arrays are released either way.
int vfiGPU(double* hostV, double* hostG, const SolveRequest* request, SolveResult* result)
{
    double* arrays[arrayCount] = {};
    try {
        solve(arrays, hostV, hostG, request, result);
    } catch (const gpu::DeviceFailure&) {
        for (double* array : arrays)
            gpu::releaseAfterFailure(array);
        return 1;
    }
    return 0;
}
