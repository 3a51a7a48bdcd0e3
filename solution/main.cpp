// vfi-solution: solves once with the chosen solver, reports the accuracy of the
// policy and writes the solution with its metadata.
#include <unistd.h>

#include <chrono>
#include <vector>

#include "globalvars.h"
#include "solution.h"
#include "vfiGPU.h"

static int usageError(const std::string& message) {
    std::fprintf(stderr, "vfi-solution: %s\nTry 'vfi-solution --help' for more.\n",
                 message.c_str());
    return 2;
}

static int failure(const std::string& message) {
    std::fprintf(stderr, "vfi-solution: %s\n", message.c_str());
    return 1;
}

int main(int argc, char** argv) {
    SolutionOptions options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) return usageError(error);
    if (options.help) {
        std::fputs(usageText("vfi-solution").c_str(), stdout);
        return 0;
    }

    const std::string csvPath = options.output;
    const std::string jsonPath = csvPath.empty() ? "" : metadataPath(csvPath);
    if (!csvPath.empty() && (!checkWritable(csvPath, error) || !checkWritable(jsonPath, error)))
        return failure(error);

    const int n = nk * nz;
    // The policy starts at index 0, a valid one, in case no step runs.
    std::vector<double> V(n, 0.0), G(n, 0.0), K(nk), Z(nz), P(nz * nz);

    Progress progress;
    progress.out = isatty(STDERR_FILENO) ? stderr : nullptr;
    progress.label = solverName(options.solver);
    SolveRequest request;
    request.onStep = progressOnStep;
    request.context = &progress;
    request.printTimes = false;  // the summary reports the wall time itself
    // The solution on the grids the solver built: the device's differ from
    // the host's in the last bits.
    request.K = K.data();
    request.Z = Z.data();
    request.P = P.data();
    SolveResult result;

    const auto start = std::chrono::steady_clock::now();
    if (!runSolver(options.solver, V.data(), G.data(), request, result, error)) return failure(error);
    const auto end = std::chrono::steady_clock::now();
    finishProgress(progress, result.steps, result.change);

    RunRecord run;
    run.solver = options.solver;
    run.device = options.solver == Solver::device ? vfiDeviceName() : "";
    run.deviceWorkers = options.solver == Solver::device ? vfiDeviceWorkers() : 0;
    run.steps = result.steps;
    run.change = result.change;
    run.converged = result.converged;
    run.wallSeconds = std::chrono::duration<double>(end - start).count();
    run.finishedUtc = utcTimestamp(std::chrono::system_clock::now());
    std::vector<double> eulerLog10(n);
    run.euler = eulerErrors(K.data(), Z.data(), P.data(), G.data(), eulerLog10.data());

    if (!csvPath.empty()) {
        const bool written =
            writeFileAtomically(
                csvPath,
                [&](std::FILE* out) {
                    return writeSolutionCsv(out, K.data(), Z.data(), V.data(), G.data(), eulerLog10.data());
                },
                error) &&
            writeFileAtomically(
                jsonPath,
                [&](std::FILE* out) {
                    return std::fputs(metadataJson(run, K.data(), Z.data(), P.data()).c_str(), out) >= 0;
                },
                error);
        if (!written) return failure(error);
    }
    printSummary(stdout, run, csvPath);
    if (!run.converged) {
        std::fprintf(stderr,
                     "vfi-solution: the %s solve did not converge: change %.6g after %d steps "
                     "(tol %.6g, maxsteps %d)\n",
                     solverName(run.solver), run.change, run.steps, tol, maxsteps);
        return 3;
    }
    return 0;
}
