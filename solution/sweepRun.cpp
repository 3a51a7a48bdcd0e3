// A sweep: every point's solve, each writing its pair as a single run with
// its settings would, then the summary of them all.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "analysis.h"
#include "host.h"
#include "solution.h"
#include "sweepRun.h"
#include "vfiGPU.h"
#include "wallClock.h"

namespace {

using Outcome = SolveOutcome;
using SolveRow = SweepSolve;

const char* outcomeName(Outcome outcome)
{
    return outcome == Outcome::converged ? "converged" : outcome == Outcome::notConverged ? "not_converged" : "failed";
}

// Zeros pad the value to 16 digits, so 255 gives 00000000000000ff. The summary's JSON holds it as
// text, which a reader that keeps numbers as doubles cannot round.
std::string hex16(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // A path without a slash is already a bare name; out/a-01.csv gives a-01.csv.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file writer holds signals with process-wide state, and the analysis
// runs on every core itself: one solve at a time does either.
std::mutex writingOrAnalysing;

// The stationary means of the solution, as vfi-analyse finds them.
bool analyseInProcess(const Settings& settings, const SolveResult& result, const double* G, SolveRow& row)
{
    // The pair is filled from memory, with the settings and grids of this solve, so the analysis
    // needs no file and works with summaryOnly too.
    SolutionPair pair;
    pair.eta = settings.eta, pair.beta = settings.beta, pair.alpha = settings.alpha, pair.delta = settings.delta;
    pair.mu = settings.mu, pair.rho = settings.rho, pair.sigma = settings.sigma;
    pair.nk = settings.nk, pair.nz = settings.nz;
    pair.converged = result.converged;
    pair.K = result.K, pair.Z = result.Z, pair.P = result.P;
    const int n = settings.nk * settings.nz;
    pair.policy.resize(static_cast<std::size_t>(n));
    // The solver's G is an array of doubles while the policy holds ints, so each entry is cast.
    for (int i = 0; i < n; ++i)
        pair.policy[static_cast<std::size_t>(i)] = static_cast<int>(G[i]);
    Chain chain;
    std::string error;
    // A chain that cannot be made fails the whole solve: the caller returns with outcome still at
    // failed, even if the pair is already written.
    if (!makeChain(pair, chain, error)) {
        row.error = "analysis: " + error;
        return false;
    }
    const StateQuantities quantities = stateQuantities(pair);
    // With an odd nz this is the centre, 3 of 7; with an even one it is the lower of the two
    // middle points, 1 of 4.
    const int middleZ = (pair.nz - 1) / 2;
    const double steady = deterministicSteadyCapital(pair);
    std::size_t nearest = 0;
    // A linear search for the grid capital closest to the steady one; the strict comparison keeps
    // the lower index on a tie.
    for (std::size_t i = 1; i < pair.K.size(); ++i)
        if (std::abs(pair.K[i] - steady) < std::abs(pair.K[nearest] - steady))
            nearest = i;
    // States are numbered with z varying fastest, so capital index k and shock index z make state
    // k * nz + z: with nz = 7, k = 10 and z = 3 that is 73. The cast to long comes before the
    // product.
    const RecurrentClasses classes = recurrentClasses(chain, static_cast<long>(nearest) * pair.nz + middleZ);
    const StationaryDistribution distribution = stationaryDistribution(chain, classes);
    const Moments moments = stationaryMoments(chain, quantities, distribution.mass);
    row.analysed = true;
    row.meanCapital = moments.k.mean;
    row.meanOutput = moments.y.mean;
    row.meanConsumption = moments.c.mean;
    return true;
}

// The CSV of a solve as writeSolutionCsv writes it, into text.
bool csvText(const Settings& settings, const SolveResult& result, const double* V, const double* G,
             const double* eulerLog10, std::string& text)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&buffer, &size);
    if (memory == nullptr)
        return false;
    const bool written = writeSolutionCsv(memory, settings, result.K.data(), result.Z.data(), V, G, eulerLog10);
    // The stream must be closed before buffer and size are read, since open_memstream settles them
    // only on a flush or close. It is closed even when the writing failed.
    const bool closed = std::fclose(memory) == 0;
    if (written && closed)
        text.assign(buffer, size);
    // The buffer comes from malloc and belongs to the caller, so it is freed on success and
    // failure alike; text is left untouched on failure.
    std::free(buffer);
    return written && closed;
}

// One solve, its pair written unless summaryOnly; the row says how it went.
SolveRow solveOne(const SolutionOptions& options, const SweepPoint& point, const std::string& csvPath,
                  DevicePlacement placement)
{
    // The row starts as failed and outcome is set only at the very end, so each early return below
    // reports a failure with no more than row.error to fill in.
    SolveRow row;
    const Settings& settings = point.chosen.values;
    try {
        const int n = settings.nk * settings.nz;
        std::vector<double> V(static_cast<std::size_t>(n), 0.0), G(static_cast<std::size_t>(n), 0.0);
        SolveRequest request;
        // The grids K, Z and P in result are read below by the Euler errors, the CSV, the metadata
        // and the analysis.
        request.returnGrids = true;
        request.placement = placement;
        SolveResult result;
        const WallClock::time_point start = WallClock::now();
        if (!runSolver(options.solver, settings, V.data(), G.data(), request, result, row.error))
            return row;
        // Taken straight after the solver returns, so the time leaves out the checks, the Euler
        // errors, the writing and any wait for the lock.
        const double wallSeconds = secondsSince(start);
        // An empty text means the solve passed; otherwise it is the reason, and the row ends here
        // without a record.
        row.error = nonFiniteSolve(solverName(options.solver), result, V.data(), settings.nk, settings.nz);
        if (!row.error.empty())
            return row;
        row.run = recordOfSolve(point.chosen, options.solver, result, wallSeconds);
        // A reference into the row, so the CSV digest set further down reaches both the metadata
        // and the summary.
        RunRecord& run = row.run;
        if (options.solver == Solver::device)
            run.deviceWorkers = deviceWorkersPlaced(placement);
        std::vector<double> eulerLog10(static_cast<std::size_t>(n), 0.0);
        run.euler =
            eulerErrors(settings, result.K.data(), result.Z.data(), result.P.data(), G.data(), eulerLog10.data());
        // The CSV's text is formed here, beside the other solves, and only
        // written out one solve at a time.
        std::string csv;
        // The Euler column's data is passed only where the errors are defined; a null pointer
        // stands for their absence.
        if (!csvText(settings, result, V.data(), G.data(), run.euler.defined ? eulerLog10.data() : nullptr, csv)) {
            row.error = "cannot form the CSV in memory";
            return row;
        }
        const auto writeCsv = [&](std::FILE* out, const std::vector<FileDigest>&) {
            return std::fwrite(csv.data(), 1, csv.size(), out) == csv.size();
        };
        if (options.summaryOnly) {
            // The CSV's size and checksum all the same.
            run.csv.bytes = csv.size();
            run.csv.fnv1a64 = fnv1a64(reinterpret_cast<const unsigned char*>(csv.data()), csv.size());
        } else {
            // The order of the files matters: the metadata's writer takes the digest of the CSV
            // from earlier.at(0), so the CSV has to come first.
            const std::vector<FileToWrite> files = {
                {csvPath, writeCsv},
                {metadataPath(csvPath),
                 [&](std::FILE* out, const std::vector<FileDigest>& earlier) {
                     // The digest goes into run before metadataJson reads run, or the metadata
                     // would describe the CSV without its size and checksum.
                     run.csv = earlier.at(0);
                     return std::fputs(metadataJson(run, result.K.data(), result.Z.data(), result.P.data()).c_str(),
                                       out) >= 0;
                 }},
            };
            // This lock ends with the else block, before the analysis takes the same mutex. A
            // std::mutex is not recursive, so holding it across both would deadlock.
            std::lock_guard<std::mutex> alone(writingOrAnalysing);
            if (!writeFilesTogether(files, row.error))
                return row;
            row.csvName = baseName(csvPath);
        }
        if (options.analyse) {
            std::lock_guard<std::mutex> alone(writingOrAnalysing);
            if (!analyseInProcess(settings, result, G.data(), row))
                return row;
        }
        // Reached only once the pair is written, or summaryOnly skipped it, and any analysis asked
        // for has succeeded.
        row.outcome = run.converged ? Outcome::converged : Outcome::notConverged;
    } catch (const std::bad_alloc&) {
        // Lack of memory in one solve becomes a failed row and the other solves go on; let out of
        // a thread's function, the exception would end the process.
        row.error = "out of memory";
    }
    return row;
}

// Seventeen significant digits read back to the same double, at the price of texts such as
// 0.10000000000000001 for 0.1.
std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Quotes a field only where a comma, quote or newline would break the row, and doubles inner
// quotes: a"b becomes "a""b". Error texts are the fields most in need of it.
std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

bool writeSummary(const SolutionOptions& options, const std::vector<SweepAxis>& axes,
                  const std::vector<SweepPoint>& points, const std::vector<SolveRow>& rows, std::string& error)
{
    // The header and the rows are built separately, so a column added here needs its value, and
    // its empty place for an unsolved row, at the same position below.
    std::string csv = "index";
    for (const SweepAxis& axis : axes)
        csv += "," + axis.name;
    csv += ",status,steps,converged,change,wall_seconds,euler_max_log10,euler_mean_log10,csv,csv_bytes,csv_fnv1a64";
    if (options.analyse)
        csv += ",mean_capital,mean_output,mean_consumption";
    csv += ",error\n";
    // ordered_json keeps the keys in the order they are set, so the document reads as it is built
    // here.
    nlohmann::ordered_json doc;
    doc["swept"] = nlohmann::json::array();
    // nlohmann::json takes a list of pairs that each start with a string as an object, so this
    // adds an object with name and values.
    for (const SweepAxis& axis : axes)
        doc["swept"].push_back({{"name", axis.name}, {"values", axis.values}});
    doc["solver"] = solverName(options.solver);
    doc["solves"] = nlohmann::json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SolveRow& row = rows[i];
        // A solve can fail after its solver finished, say while its files are written. Its steps
        // are then above zero, and its figures are still reported beside the error.
        const bool solved = row.outcome != Outcome::failed || row.run.steps > 0;
        csv += std::to_string(i);
        nlohmann::ordered_json entry;
        entry["index"] = i;
        for (std::size_t a = 0; a < axes.size(); ++a) {
            csv += "," + points[i].values[a];
            entry[axes[a].name] = points[i].values[a];
        }
        entry["status"] = outcomeName(row.outcome);
        csv += std::string(",") + outcomeName(row.outcome);
        if (solved) {
            const EulerErrors& e = row.run.euler;
            csv += "," + std::to_string(row.run.steps) + "," + (row.run.converged ? "true" : "false") + "," +
                   number(row.run.change) + "," + number(row.run.wallSeconds) + "," +
                   (e.defined ? number(e.maxLog10) : "") + "," + (e.defined ? number(e.meanLog10) : "") + "," +
                   csvField(row.csvName) + "," + std::to_string(row.run.csv.bytes) + "," + hex16(row.run.csv.fnv1a64);
            entry["steps"] = row.run.steps;
            entry["converged"] = row.run.converged;
            entry["change"] = row.run.change;
            entry["wall_seconds"] = row.run.wallSeconds;
            entry["euler_max_log10"] = e.defined ? nlohmann::json(e.maxLog10) : nlohmann::json(nullptr);
            entry["euler_mean_log10"] = e.defined ? nlohmann::json(e.meanLog10) : nlohmann::json(nullptr);
            // The name is null where no pair was written, while the size and checksum are given
            // all the same, as with summaryOnly.
            entry["csv"] = {{"name", row.csvName.empty() ? nlohmann::json(nullptr) : nlohmann::json(row.csvName)},
                            {"bytes", row.run.csv.bytes},
                            {"fnv1a64", hex16(row.run.csv.fnv1a64)}};
        } else {
            // One comma for each column from steps to csv_fnv1a64, so the later columns keep their
            // places.
            csv += ",,,,,,,,,";
        }
        if (options.analyse) {
            // The three columns exist whenever analysis was asked for, so a row without it leaves
            // them empty; the JSON entry leaves the key out instead.
            csv += row.analysed ? "," + number(row.meanCapital) + "," + number(row.meanOutput) + "," +
                                      number(row.meanConsumption)
                                : ",,,";
            if (row.analysed)
                entry["stationary_mean"] = {
                    {"capital", row.meanCapital}, {"output", row.meanOutput}, {"consumption", row.meanConsumption}};
        }
        csv += "," + csvField(row.error) + "\n";
        if (!row.error.empty())
            entry["error"] = row.error;
        doc["solves"].push_back(entry);
    }
    const std::string json = doc.dump(2) + "\n";
    const std::vector<FileToWrite> files = {
        {sweepSummaryPath(options.output, ".csv"),
         [&](std::FILE* out, const std::vector<FileDigest>&) { return std::fputs(csv.c_str(), out) >= 0; }},
        {sweepSummaryPath(options.output, ".json"),
         [&](std::FILE* out, const std::vector<FileDigest>&) { return std::fputs(json.c_str(), out) >= 0; }},
    };
    // Both summaries go in one call, after their whole text has been formed.
    return writeFilesTogether(files, error);
}

// The cores this process may run on.
int usableCores()
{
    cpu_set_t set;
    // The affinity mask counts only the cores granted to the process, for example by taskset,
    // where hardware_concurrency may count more. That is the fallback, and since it may return 0
    // the result is raised to 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// How many of a sweep's last device solves run one after another on every
// worker rather than each on a worker of its own: those left after the last
// round of solves side by side, when they are at most a quarter of the
// workers and each is at least the default grid's states. A solve on every
// worker runs faster than on one only by part of the workers' number (a
// step's exchange among all the cores), and on small grids hardly at all:
// other last solves finish sooner side by side on a few of the cores.
constexpr int leastStatesOnEveryWorker = 8192;

int lastSolvesOnEveryWorker(const std::vector<SweepPoint>& points, int workers)
{
    const int count = static_cast<int>(points.size());
    const int left = count % workers;
    // With 8 workers, 18 solves leave 2, which is within 8/4 = 2, while 19 leave 3 and give 0.
    // Below 4 workers the quarter is 0, so nothing is ever held back.
    if (left > workers / 4)
        return 0;
    // One small solve among those left is enough to run them all side by side. A grid of 1024 by 8
    // has exactly 8192 states and still counts as large.
    for (int i = count - left; i < count; ++i) {
        const Settings& settings = points[static_cast<std::size_t>(i)].chosen.values;
        if (1ll * settings.nk * settings.nz < leastStatesOnEveryWorker)
            return 0;
    }
    return left;
}

}  // namespace

int deviceWorkersPlaced(DevicePlacement placement)
{
    // ownWorker alone is not enough for 1: where the device cannot solve side by side, the solve
    // has all the workers whatever its placement.
    return placement == DevicePlacement::ownWorker && vfiDeviceSolvesSideBySide() ? 1 : vfiDeviceWorkers();
}

void scheduleSolves(Solver solver, const std::vector<SweepPoint>& points,
                    const std::function<void(int index, DevicePlacement placement)>& solve)
{
    const int count = static_cast<int>(points.size());
    const bool device = solver == Solver::device;
    const bool sideBySide = !device || vfiDeviceSolvesSideBySide();
    // At least one worker, as the number divides the count of solves in lastSolvesOnEveryWorker.
    const int workers = device ? std::max(1, vfiDeviceWorkers()) : usableCores();
    // Solves [0, apart) side by side, one a thread, the rest one after another.
    const int apart = !sideBySide ? 0 : device ? count - lastSolvesOnEveryWorker(points, workers) : count;
    // Solves start in index order; each thread takes the next one left.
    std::atomic<int> next{0};
    const auto work = [&] {
        // fetch_add hands each index to exactly one thread. next runs past apart by one for each
        // thread that finds nothing left, which is why it is not used as a count of solves.
        for (int i; (i = next.fetch_add(1)) < apart;)
            solve(i, DevicePlacement::ownWorker);
    };
    std::vector<std::thread> threads;
    try {
        // Starts at 1 because the calling thread works too: 3 solves on 8 workers start 2 threads.
        for (int t = 1; t < std::min(apart, workers); ++t)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than workers: the solves still all run.
    }
    work();
    // All threads are joined before the remaining solves start, as each of those takes every
    // worker.
    for (std::thread& thread : threads)
        thread.join();
    for (int i = apart; i < count; ++i)
        solve(i, DevicePlacement::everyWorker);
}

std::vector<SweepSolve> solveMany(const SolutionOptions& options, const std::vector<SweepPoint>& points,
                                  std::FILE* progress)
{
    const int count = static_cast<int>(points.size());
    // Sized before any solve starts, so each thread writes its own element with no lock and the
    // vector never moves; the order is that of the points, whichever solve ends first.
    std::vector<SolveRow> rows(points.size());
    std::mutex progressLock;
    int done = 0;
    scheduleSolves(options.solver, points, [&](int i, DevicePlacement placement) {
        rows[static_cast<std::size_t>(i)] =
            solveOne(options, points[static_cast<std::size_t>(i)], sweepSolvePath(options.output, i, count), placement);
        // Taken after the solve, so it guards only the counter and the progress line. The \r
        // writes each count over the last one.
        std::lock_guard<std::mutex> lock(progressLock);
        ++done;
        if (progress != nullptr)
            std::fprintf(progress, "\rvfi-solution: sweep: %d of %d solves done", done, count);
    });
    if (progress != nullptr)
        std::fputc('\n', progress);
    return rows;
}

int runSweep(const SolutionOptions& options)
{
    const char* program = "vfi-solution";
    std::vector<SweepAxis> axes(options.sweeps.size());
    std::string error;
    // False may come with an empty error; the exit status is then 2 with nothing printed.
    if (!sweepRunsHere(error)) {
        if (!error.empty())
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 2;
    }
    for (std::size_t i = 0; i < axes.size(); ++i)
        if (!parseSweepAxis(options.sweeps[i], axes[i], error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 2;
        }
    ChosenSettings base;
    if (!readSettingsChoices(options, base, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 2;
    }
    std::vector<SweepPoint> points;
    if (!sweepPoints(axes, base, points, error)) {
        // sweepPoints returns its refusals one a line, and each is printed with the program's name
        // before it. The min turns npos into the text's end for the last line, which has no
        // newline.
        std::size_t at = 0;
        while (at < error.size()) {
            const std::size_t end = std::min(error.find('\n', at), error.size());
            std::fprintf(stderr, "%s: %s\n", program, error.substr(at, end - at).c_str());
            at = end + 1;
        }
        return 2;
    }
    const int count = static_cast<int>(points.size());
    // Every file is checked before the first solve.
    std::vector<std::string> outputs = {sweepSummaryPath(options.output, ".csv"),
                                        sweepSummaryPath(options.output, ".json")};
    // With summaryOnly the solves write no files, so only the two summary paths are checked.
    if (!options.summaryOnly)
        for (int i = 0; i < count; ++i) {
            outputs.push_back(sweepSolvePath(options.output, i, count));
            outputs.push_back(metadataPath(outputs.back()));
        }
    // One path that cannot be written stops the sweep with status 1 before time is spent on any
    // solve.
    for (const std::string& path : outputs)
        if (!checkWritable(path, error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 1;
        }

    // Progress goes only to a terminal; in a log file the \r updates would pile up.
    const std::vector<SolveRow> rows = solveMany(options, points, isatty(STDERR_FILENO) ? stderr : nullptr);

    bool failed = false, unconverged = false;
    // The solves' troubles are told here in index order, after all have run, and do not stop the
    // summary from being written.
    for (int i = 0; i < count; ++i) {
        const SolveRow& row = rows[static_cast<std::size_t>(i)];
        if (row.outcome == Outcome::failed) {
            failed = true;
            std::fprintf(stderr, "%s: sweep solve %d failed: %s\n", program, i, row.error.c_str());
        } else if (row.outcome == Outcome::notConverged) {
            unconverged = true;
            std::fprintf(stderr, "%s: sweep solve %d did not converge: change %.6g after %d steps\n", program, i,
                         row.run.change, row.run.steps);
        }
    }
    // Without its summary the sweep counts as failed, even if every solve converged.
    if (!writeSummary(options, axes, points, rows, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    std::printf("%d solves: %s\n", count, sweepSummaryPath(options.output, ".csv").c_str());
    // stdout is buffered, so a failed write, to a full disk for instance, may show only at the
    // flush.
    if (std::fflush(stdout) != 0)
        return 1;
    return failed ? 1 : unconverged ? 3 : 0;
}
