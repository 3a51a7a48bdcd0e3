// The whole analysis of one written solution, shared by vfi-analyse and
// vfi-solution --analyse.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <new>

#include "analysis.h"

namespace {

// Returns 1 so that a caller can report and leave in one statement; runAnalysis hands that value
// on as its own result.
int failure(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return 1;
}

// Carried between calls through the void* context. The time in last means nothing until shown is
// true, which is why the throttle tests both.
struct SimulationProgress {
    std::FILE* out = nullptr;
    std::chrono::steady_clock::time_point last{};
    bool shown = false;
};

// On a terminal only, rewritten in place at most four times a second.
void showSimulationProgress(long done, long total, void* context)
{
    auto& p = *static_cast<SimulationProgress*>(context);
    if (p.out == nullptr)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The call with done == total is exempt from the throttle, so a line already on screen reaches
    // its final count and its newline.
    if (done < total && p.shown && now - p.last < std::chrono::milliseconds(250))
        return;
    // A run that ends before any line was shown prints nothing. simulate reports every 1,048,576
    // periods, so 1,000,000 periods bring only the closing call, which stops here.
    if (done == total && !p.shown)
        return;
    p.last = now;
    p.shown = true;
    std::fprintf(p.out, "\rsimulating: %ld of %ld periods   ", done, total);
    if (done == total)
        std::fputc('\n', p.out);
    std::fflush(p.out);
}

// The grid point nearest x.
int nearestIndex(const std::vector<double>& grid, double x)
{
    // The strict comparison keeps the lower index on a tie: in {1, 2, 3}, x = 1.5 gives 0. An
    // empty grid also gives 0, so callers need a grid with points.
    int best = 0;
    for (int i = 1; i < static_cast<int>(grid.size()); ++i)
        if (std::fabs(grid[i] - x) < std::fabs(grid[best] - x))
            best = i;
    return best;
}

// Whether both paths name one existing file (any name or hard link of it).
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first {
    }, second{};
    // An output that does not exist yet fails stat and so counts as different. Inode numbers are
    // unique only within one device, hence both are compared.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Returns false, with error set by makeChain, before anything but r.pair and r.chain is touched.
// The steps after it build on each other: classes, then the distribution over them, then moments,
// then the impulse response.
bool analysePair(const SolutionPair& pair, const AnalysisOptions& options, AnalysisResult& r, std::string& error,
                 void (*onSimulationProgress)(long done, long total, void* context), void* context)
{
    // r keeps only the address, so pair must outlive r.
    r.pair = &pair;
    if (!makeChain(pair, r.chain, error))
        return false;
    r.quantities = stateQuantities(pair);
    r.steadyCapital = deterministicSteadyCapital(pair);
    // The start that picks a class when there are several: capital nearest
    // the deterministic steady state, productivity at the grid's middle.
    const int middleZ = (pair.nz - 1) / 2;
    // States are numbered capital index * nz + productivity index: with nz = 7, capital index 10
    // and middle 3 give 73. The cast makes the product a long.
    const long classStart = static_cast<long>(nearestIndex(pair.K, r.steadyCapital)) * pair.nz + middleZ;
    auto start = std::chrono::steady_clock::now();
    r.classes = recurrentClasses(r.chain, classStart);
    r.distribution = stationaryDistribution(r.chain, r.classes);
    r.moments = stationaryMoments(r.chain, r.quantities, r.distribution.mass);
    // The time covers the classes, the distribution and the moments, but not the quantities or the
    // edges.
    r.distributionSeconds = secondsSince(start);
    r.edges = gridEdges(r.chain, r.distribution.mass);

    r.shock = options.shock;
    r.periods = options.periods;
    r.irf = impulseResponse(r.chain, r.quantities, r.distribution.mass, r.moments, options.shock, options.periods);

    if (options.simulate > 0) {
        r.simulated = true;
        // Capital nearest its stationary mean, productivity at the grid's middle.
        const long simulationStart = static_cast<long>(nearestIndex(pair.K, r.moments.k.mean)) * pair.nz + middleZ;
        // The timer is reused, and stops before sampleMoments, so only the drawing of the path is
        // timed.
        start = std::chrono::steady_clock::now();
        r.path = simulate(r.chain, simulationStart, options.simulate, options.seed, onSimulationProgress, context);
        r.simulationSeconds = secondsSince(start);
        r.sample = sampleMoments(r.chain, r.quantities, r.path);
    }
    return true;
}

namespace {

// The pair belongs to the caller, so its sizes can still be read after an exception has left this
// function.
int analyse(const AnalysisOptions& options, const char* program, std::FILE* out, SolutionPair& pair)
{
    std::string error;
    if (!readSolutionPair(options.input, pair, error))
        return failure(program, error);
    const std::vector<std::string> paths = analysisOutputPaths(options, pair.csvPath);
    // Every output path is checked before the analysis starts, so a bad one costs no long
    // computation.
    for (const std::string& path : paths) {
        for (const std::string& input : {pair.csvPath, pair.jsonPath})
            if (sameFile(path, input))
                return failure(program, "the output " + path + " is the solution's own " + input +
                                            ": choose another prefix with -o");
        if (!checkWritable(path, error))
            return failure(program, error);
    }
    if (!pair.converged)
        std::fprintf(stderr, "%s: warning: %s records a solve that did not converge; its policy is analysed as it is\n",
                     program, pair.jsonPath.c_str());

    AnalysisResult r;
    SimulationProgress progress;
    // A null stream makes showSimulationProgress return at once, which keeps carriage returns out
    // of a redirected stderr.
    progress.out = isatty(STDERR_FILENO) ? stderr : nullptr;
    if (!analysePair(pair, options, r, error, showSimulationProgress, &progress))
        return failure(program, error);
    if (!r.edges.negligible)
        std::fprintf(stderr,
                     "%s: warning: the stationary distribution puts %.3g of its mass on the capital grid's first "
                     "point and %.3g on its last: the grid is too narrow for this model\n",
                     program, r.edges.massAtKMin, r.edges.massAtKMax);

    std::vector<WrittenFile> written;
    std::vector<FileToWrite> files;
    files.push_back({paths[0], [&r](std::FILE* f, const auto&) { return writeDistributionCsv(f, r); }});
    files.push_back({paths[1], [&r](std::FILE* f, const auto&) { return writeIrfCsv(f, r); }});
    if (options.simulate > 0)
        files.push_back({paths[2], [&r](std::FILE* f, const auto&) { return writeSimulationCsv(f, r); }});
    // The JSON goes last because it records the digests of the files before it; earlier[f] belongs
    // to paths[f], so files must be pushed in the order of paths.
    files.push_back({paths.back(), [&](std::FILE* file, const std::vector<FileDigest>& earlier) {
                         for (std::size_t f = 0; f < earlier.size(); ++f)
                             written.push_back({paths[f], earlier[f]});
                         return std::fputs(analysisJson(r, written).c_str(), file) >= 0;
                     }});
    if (!writeFilesTogether(files, error))
        return failure(program, error);
    printAnalysisSummary(out, r);
    std::fprintf(out, "Written: ");
    for (std::size_t f = 0; f < paths.size(); ++f)
        std::fprintf(out, "%s%s", f == 0 ? "" : ", ", paths[f].c_str());
    std::fprintf(out, "\n");
    std::fflush(out);
    return 0;
}

}  // namespace

// Memory that runs out (a grid too large for the machine, a long simulation)
// ends the analysis with a message naming what was being analysed.
int runAnalysis(const AnalysisOptions& options, const char* program, std::FILE* out)
{
    // Declared outside the try block so that the handler can read its sizes.
    SolutionPair pair;
    try {
        return analyse(options, program, out, pair);
    } catch (const std::bad_alloc&) {
        // Flushed first so that earlier output precedes the message when both streams go to one
        // place.
        std::fflush(out);
        std::string what = options.input;
        // With nk = 1000, nz = 7 and 500000 periods this adds " (7000 states, 500000 periods
        // simulated)"; without a positive nk only the input is named.
        if (pair.nk > 0)
            what += " (" + std::to_string(static_cast<long>(pair.nk) * pair.nz) + " states" +
                    (options.simulate > 0 ? ", " + std::to_string(options.simulate) + " periods simulated" : "") + ")";
        return failure(program, "out of memory analysing " + what);
    }
}
