// vfi-solution: solves once with the chosen solver, reports the accuracy of the
// policy and writes the solution with its metadata.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "analysis.h"
#include "globalvars.h"
#include "host.h"
#include "solution.h"
#include "sweepRun.h"
#include "wallClock.h"

static int usageError(const std::string& message)
{
    std::fprintf(stderr, "vfi-solution: %s\nTry 'vfi-solution --help' for more.\n", message.c_str());
    return 2;
}

static int failure(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", messageName().c_str(), message.c_str());
    return 1;
}

// Output that did not reach standard output (a full disk, a closed
// descriptor) is a failure, as in the standard tools.
static bool outputWritten()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "%s: write error on standard output\n", messageName().c_str());
    return false;
}

// Every file the run writes: the pair and, with --analyse, the analysis's.
static std::vector<std::string> outputsOf(const SolutionOptions& options)
{
    if (options.output.empty())
        return {};
    std::vector<std::string> paths = {options.output, metadataPath(options.output)};
    if (options.analyse) {
        AnalysisOptions analysis;
        analysis.input = options.output;
        for (const std::string& path : analysisOutputPaths(analysis, options.output))
            paths.push_back(path);
    }
    return paths;
}

// A state array of n doubles, each fill; on failure false, with error naming
// the array and its size.
static bool allocate(std::vector<double>& array, int n, double fill, const char* what, std::string& error)
{
    try {
        array.assign(static_cast<std::size_t>(n), fill);
        return true;
    } catch (const std::bad_alloc&) {
        error = std::string("out of memory allocating ") + what + " (" + std::to_string(n) + " doubles, " +
                std::to_string(static_cast<long long>(n) * static_cast<long long>(sizeof(double))) + " bytes)";
        return false;
    }
}

static int solutionMain(int argc, char** argv)
{
    SolutionOptions options;
    std::string error;
    if (!parseOptions(argc, argv, options, error))
        return usageError(error);
    if (options.help) {
        std::fputs(usageText("vfi-solution").c_str(), stdout);
        return outputWritten() ? 0 : 1;
    }
    if (!options.sweeps.empty())
        return runSweep(options);
    ChosenSettings chosen;
    if (!chooseJobSettings(options, chosen, error)) {
        std::istringstream refusals(error);
        for (std::string line; std::getline(refusals, line);)
            std::fprintf(stderr, "%s: %s\n", messageName().c_str(), line.c_str());
        return 2;
    }
    const Settings& settings = chosen.values;
    if (options.printSettings) {
        std::fputs(settingsLines(chosen).c_str(), stdout);
        return outputWritten() ? 0 : 1;
    }
    // A closed standard output would lose the summary, and its descriptor
    // could be handed to a solution file meanwhile: fail before the solve.
    if (fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        std::fprintf(stderr, "vfi-solution: write error on standard output: %s\n", std::strerror(errno));
        return 1;
    }

    const std::string csvPath = options.output;
    const std::string jsonPath = csvPath.empty() ? "" : metadataPath(csvPath);
    // Every output is checked before the solve, so that a failure leaves the
    // old pair and costs no solve.
    const auto outputsWritable = [&](std::string& why) {
        for (const std::string& path : outputsOf(options))
            if (!checkWritable(path, why))
                return false;
        return true;
    };
    if (!checkOnWritingProcess(outputsWritable, error))
        return failure(error);

    const int n = settings.nk * settings.nz;
    // The policy starts at index 0, a valid one, in case no step runs.
    std::vector<double> V, G;
    if (!allocate(V, n, 0.0, "the value function V", error) || !allocate(G, n, 0.0, "the policy G", error))
        return failBeforeSolve(error);

    Progress progress;
    progress.out = isatty(STDERR_FILENO) ? stderr : nullptr;
    progress.label = solverName(options.solver);
    progress.howard = settings.howard;
    progress.tol = settings.tol;
    SolveRequest request;
    request.onStep = progressOnStep;
    request.context = &progress;
    // The solution on the grids the solver built: the device's differ from
    // the host's in the last bits.
    request.returnGrids = true;
    SolveResult result;

    const WallClock::time_point start = WallClock::now();
    if (!runSolver(options.solver, settings, V.data(), G.data(), request, result, error))
        return failure(error);
    const double wallSeconds = secondsSince(start);
    finishProgress(progress, result.steps, result.change);
    const std::vector<double>&K = result.K, &Z = result.Z, &P = result.P;
    // A solve whose numbers are not finite has no solution to write or judge.
    error = nonFiniteSolve(solverName(options.solver), result, V.data(), settings.nk, settings.nz);
    if (!error.empty())
        return failure(error);

    RunRecord run = recordOfSolve(chosen, options.solver, result, wallSeconds);
    std::vector<double> eulerLog10;
    if (!allocate(eulerLog10, n, 0.0, "the Euler errors of the states", error))
        return failure(error);
    run.euler = eulerErrors(settings, K.data(), Z.data(), P.data(), G.data(), eulerLog10.data());

    if (!csvPath.empty()) {
        const std::vector<FileToWrite> files = {
            {csvPath,
             [&](std::FILE* out, const std::vector<FileDigest>&) {
                 return writeSolutionCsv(out, settings, K.data(), Z.data(), V.data(), G.data(),
                                         run.euler.defined ? eulerLog10.data() : nullptr);
             }},
            {jsonPath,
             [&](std::FILE* out, const std::vector<FileDigest>& earlier) {
                 run.csv = earlier.at(0);
                 return std::fputs(metadataJson(run, K.data(), Z.data(), P.data()).c_str(), out) >= 0;
             }},
        };
        if (!writeFilesTogether(files, error))
            return failure(error);
    }
    printSummary(stdout, run, csvPath);
    if (!outputWritten())
        return 1;
    if (options.analyse) {
        AnalysisOptions analysis;
        analysis.input = csvPath;
        const int status = runAnalysis(analysis, messageName().c_str(), stdout);
        if (status != 0)
            return status;
        if (!outputWritten())
            return 1;
    }
    if (result.fullSearchDisagrees) {
        std::fprintf(stderr, "vfi-solution: the %s solve did not converge: %s\n", solverName(run.solver),
                     fullSearchDisagreement(result, settings.tol).c_str());
        return 3;
    }
    if (!run.converged) {
        std::fprintf(stderr,
                     "%s: the %s solve did not converge: change %.6g after %d steps "
                     "(tol %.6g, maxsteps %d)\n",
                     messageName().c_str(), solverName(run.solver), run.change, run.steps, settings.tol,
                     settings.maxsteps);
        return 3;
    }
    return 0;
}

// Memory that runs out elsewhere (the grids a solver hands back, the text of
// the metadata) ends the run with a message too, never an abort.
int main(int argc, char** argv)
{
    try {
        return solutionMain(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        return failure("out of memory");
    }
}
