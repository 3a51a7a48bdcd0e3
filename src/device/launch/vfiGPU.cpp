// GPU solver: builds the productivity process, the capital grid and the
// initial value function on the device, then runs Bellman steps until a
// maximising step's sup-norm change is at most tol (a NaN change also ends
// it) or maxsteps steps have run. Per step one double comes back to the host; nothing is ever
// copied to the device.
#include "vfiGPU.h"

#include <cmath>
#include <optional>

#include "globalvars.h"
#include "iterationRules.h"
#include "wallClock.h"

// The device code; the step kernels compile in units of their own (stepLaunches.h).
#include "deviceRuntime.h"
#include "launchShapes.h"
#include "modelSetUp.h"
#include "partitionedStep.h"
#include "solverStep.h"

const char* vfiDeviceName() { return gpu::deviceName; }

int vfiDeviceWorkers() { return gpu::deviceWorkers(); }

bool vfiDeviceSolvesSideBySide() { return gpu::solvesSideBySide; }

int vfiGPU(double* V, double* G) { return vfiGPU(V, G, buildSettings, nullptr, nullptr); }

int vfiGPU(double* V, double* G, const SolveRequest* request, SolveResult* result)
{
    return vfiGPU(V, G, buildSettings, request, result);
}

namespace {

// The device arrays, in allocation order; the warm arrays (W, the states'
// resources, and the expectations: WarmArrays) only for the warm device search.
enum Array { arrayK, arrayZ, arrayP, arrayFirst, arraySecond, arrayG, arrayW, arrayCount };
const char* const arrayNames[arrayCount] = {
    "K", "Z", "P", "the first value array", "the second value array", "G", "the warm arrays"};

void solve(double* (&arrays)[arrayCount], double* hostV, double* hostG, const Settings& settings,
           const SolveRequest* request, SolveResult& result)
{
    using namespace gpu;
    const int nk = settings.nk, nz = settings.nz;
    const int ns = nk * nz;
    const BlockPartition* const partition = request != nullptr ? request->partition : nullptr;
    const bool warm = searchesWarm(settings) && partition == nullptr;  // a solve split across ranks searches in full
    const int sizes[arrayCount] = {nk, nz, nz * nz, ns, ns, ns, warm ? warmArraysPerState * ns : 0};
    result.allocationSeconds.reset();  // until this solve has timed them
    result.solveSeconds.reset();
    checkDevice();

    const WallClock::time_point allocationStart = WallClock::now();
    // The value arrays in the job's memory, where the ranks of a node share them.
    const bool shared = adoptsHostMemory && partition != nullptr && partition->sharedValues[0] != nullptr;
    for (int a = 0; a < arrayCount; ++a)
        if (sizes[a] > 0)
            arrays[a] = shared && (a == arrayFirst || a == arraySecond)
                            ? adoptedArray(partition->sharedValues[a - arrayFirst], sizes[a], arrayNames[a])
                            : deviceArray(sizes[a], arrayNames[a]);
    double* const K = arrays[arrayK];
    double* const Z = arrays[arrayZ];
    double* const P = arrays[arrayP];
    double* const Gd = arrays[arrayG];
    result.allocationSeconds = secondsSince(allocationStart);

    Blas blas;
    const LaunchShape states = stateShape(nk, nz, settings.block_size);
    setUpModel(settings, K, Z, P, !shared || partition->setsUpSharedValues ? arrays[arrayFirst] : nullptr);
    if (shared)
        partition->awaitSharedValues();

    const WallClock::time_point solveStart = WallClock::now();
    double* V0 = arrays[arrayFirst];  // read by the next step
    double* V = arrays[arraySecond];  // written by the next step
    double* const W = arrays[arrayW];
    WarmArrays warmArrays = warm ? warmArraysIn(W, ns) : WarmArrays{};
    if (warm)
        launchStateResources(settings, states, K, Z, warmArrays);
    // Whether the last step maximised: the warm search starts from its choices.
    bool afterMaximising = false;
    bool lastStepWarm = false;
    const auto step = [&](bool evaluatePolicy) {
        if (partition != nullptr)
            return partitionedStep(settings, blas, *partition, states, evaluatePolicy, K, Z, P, V0, V, Gd);
        const StepSearch search = stepSearch(settings, evaluatePolicy, afterMaximising);
        afterMaximising = !evaluatePolicy;
        lastStepWarm = search == StepSearch::warm;
        return solverStep(settings, blas, states, search, K, Z, P, V0, V, Gd, warm ? &warmArrays : nullptr);
    };
    SolveResult outcome = iterate(step, settings.howard, settings.tol, settings.maxsteps, request);
    // A walk vouches for its peak only where the values are single-peaked; a
    // warm solve has converged only if the full search would stop there too.
    // The check leaves the result (V0, G) as it is; W is no longer needed.
    if (outcome.converged && lastStepWarm) {
        const double check = fullSearchChange(settings, blas, states, K, Z, P, V0, V, W);
        if (!(std::fabs(check) <= settings.tol)) {
            outcome.converged = false;
            outcome.fullSearchDisagrees = true;
            outcome.fullSearchChange = check;
        }
    }
    const double solveSeconds = secondsSince(solveStart);
    const std::optional<double> allocationSeconds = result.allocationSeconds;
    result = outcome;
    result.allocationSeconds = allocationSeconds;
    result.solveSeconds = solveSeconds;

    copyToHost(hostV, V0, ns, "V");
    if (partition != nullptr)
        partition->gatherPolicy(hostG, Gd);
    else
        copyToHost(hostG, Gd, ns, "G");
    if (request != nullptr && request->returnGrids) {
        result.K.resize(nk);
        result.Z.resize(nz);
        result.P.resize(nz * nz);
        copyToHost(result.K.data(), K, nk, "K");
        copyToHost(result.Z.data(), Z, nz, "Z");
        copyToHost(result.P.data(), P, nz * nz, "P");
    }
    for (int a = 0; a < arrayCount; ++a) {
        if (arrays[a] != nullptr)
            release(arrays[a], arrayNames[a]);
        arrays[a] = nullptr;
    }
}

}  // namespace

// Returns 0, or 1 after a failed device operation, which has been reported
// on stderr; the device arrays are released either way.
int vfiGPU(double* hostV, double* hostG, const Settings& settings, const SolveRequest* request, SolveResult* result)
{
    double* arrays[arrayCount] = {};
    SolveResult own;
    const DevicePlacement placement = request != nullptr ? request->placement : DevicePlacement::process;
    std::optional<gpu::SolveScope> scope;
    if (placement != DevicePlacement::process)
        scope.emplace(placement == DevicePlacement::ownWorker);
    try {
        solve(arrays, hostV, hostG, settings, request, result != nullptr ? *result : own);
    } catch (const gpu::DeviceFailure&) {
        for (double* array : arrays)
            gpu::releaseAfterFailure(array);
        return 1;
    }
    return 0;
}
