#include <charconv>
#include <ctime>

#include <nlohmann/json.hpp>

#include "solution.h"
#include "sourceCommit.h"

#ifndef VFI_CBLAS_NAME
#define VFI_CBLAS_NAME "unknown"
#endif
#ifndef VFI_CBLAS_PACKAGE
#define VFI_CBLAS_PACKAGE "unknown"
#endif
#ifndef VFI_CXX_COMPILER
#define VFI_CXX_COMPILER "unknown"
#endif
#ifndef VFI_VERSION
#define VFI_VERSION "unknown"
#endif
#ifndef VFI_BUILD_TYPE
#define VFI_BUILD_TYPE "unknown"
#endif
#ifndef VFI_SANITIZERS
#define VFI_SANITIZERS "unknown"
#endif

namespace {

// A double as printf's "%.17g" writes it, which strtod reads back to the same
// bits; std::to_chars with this precision gives the same characters (the C
// locale's), several times faster than printf.
char* put17g(char* at, char* end, double value)
{
    return std::to_chars(at, end, value, std::chars_format::general, 17).ptr;
}

char* putInt(char* at, char* end, int value) { return std::to_chars(at, end, value).ptr; }

}  // namespace

// Every double at %.17g; the policy index, a whole number stored as a
// double, as an int.
bool writeSolutionCsv(std::FILE* out, const Settings& settings, const double* K, const double* Z, const double* V,
                      const double* G, const double* eulerLog10)
{
    const int nk = settings.nk, nz = settings.nz;
    std::fputs(solutionCsvColumns, out);
    std::fputc('\n', out);
    // Three ints and six doubles of at most 24 characters each, and the commas.
    char row[320];
    char* const end = row + sizeof row;
    for (int i = 0; i < nk; ++i) {
        for (int j = 0; j < nz; ++j) {
            const int s = i * nz + j;
            const int g = static_cast<int>(G[s]);
            const double kNext = K[g];
            const double c = resources(settings, K[i], Z[j]) - kNext;
            char* at = putInt(row, end, i);
            *at++ = ',';
            at = put17g(at, end, K[i]);
            *at++ = ',';
            at = putInt(at, end, j);
            *at++ = ',';
            at = put17g(at, end, Z[j]);
            *at++ = ',';
            at = put17g(at, end, V[s]);
            *at++ = ',';
            at = putInt(at, end, g);
            *at++ = ',';
            at = put17g(at, end, kNext);
            *at++ = ',';
            at = put17g(at, end, c);
            *at++ = ',';
            if (eulerLog10 != nullptr)
                at = put17g(at, end, eulerLog10[s]);
            *at++ = '\n';
            std::fwrite(row, 1, static_cast<std::size_t>(at - row), out);
        }
    }
    return std::ferror(out) == 0;
}

namespace {

// A setting in the metadata: numbers as numbers, the words as strings.
template <class T>
nlohmann::json settingValue(T value)
{
    return value;
}
nlohmann::json settingValue(MaxType maxtype) { return std::string(1, letterOf(maxtype)); }
nlohmann::json settingValue(DeviceSearch search) { return nameOf(search); }
nlohmann::json settingValue(ShockDiscretisation method) { return nameOf(method); }

}  // namespace

// Doubles go out as the shortest text that reads back to the same bits, so the
// settings here are the ones the program ran with, to the last bit. A NaN (a
// failed solve) becomes null, since JSON has no NaN.
std::string metadataJson(const RunRecord& run, const double* K, const double* Z, const double* P)
{
    using json = nlohmann::ordered_json;
    json doc;
    doc["program"] = "vfi-solution";
    doc["version"] = VFI_VERSION;
    // The commit the program was built from, and whether tracked files differed from it.
    doc["source"] = {
        {"commit", std::string(VFI_SOURCE_COMMIT).empty() ? json(nullptr) : json(VFI_SOURCE_COMMIT)},
        {"modified", VFI_SOURCE_MODIFIED},
    };
    doc["finished_utc"] = run.finishedUtc.empty() ? json(nullptr) : json(run.finishedUtc);
    doc["build"] = {
        {"type", VFI_BUILD_TYPE},
        {"sanitizers", VFI_SANITIZERS},
    };
    doc["solver"] = solverName(run.solver);
    doc["device"] = run.device.empty() ? json(nullptr) : json(run.device);
    doc["device_workers"] = run.deviceWorkers > 0 ? json(run.deviceWorkers) : json(nullptr);
    if (run.ranks > 0) {
        doc["ranks"] = run.ranks;
        doc["device_workers_per_rank"] = run.workersPerRank;
        doc["messaging_seconds_per_rank"] = run.messagingSecondsPerRank;
    }
    const Settings& chosen = run.settings.values;
    const int nk = chosen.nk, nz = chosen.nz;
    json settings = json::object();
#define VFI_SETTING_ENTRY(type, name, meaning) settings[#name] = settingValue(chosen.name);
    VFI_SETTINGS(VFI_SETTING_ENTRY);
#undef VFI_SETTING_ENTRY
    doc["settings"] = settings;
    // Where each setting came from: "build" (configured) or "run time" (--set, --settings).
    json origins = json::object();
    for (int i = 0; i < settingIndex::count; ++i)
        origins[settingName(i)] = originName(run.settings.origin[i]);
    doc["settings_origin"] = origins;
    doc["grid"] = {
        {"k_min", K[0]}, {"k_max", K[nk - 1]}, {"k_step", (K[nk - 1] - K[0]) / (nk - 1)},
        {"z_min", Z[0]}, {"z_max", Z[nz - 1]},
    };
    // Row i: the probabilities of moving from productivity state i to each
    // state, as the solver used them. A row's last entry is formed as what its
    // others leave of 1 and can be a rounding-level negative number.
    json rows = json::array();
    for (int i = 0; i < nz; ++i)
        rows.push_back(std::vector<double>(P + i * nz, P + (i + 1) * nz));
    doc["transition_matrix"] = rows;
    doc["solve"] = {
        {"converged", run.converged},
        {"steps", run.steps},
        {"change", run.change},
        {"wall_time_seconds", run.wallSeconds},
    };
    const bool any = run.euler.interior > 0;  // without interior states there is no figure
    doc["euler_errors"] = {
        {"measure", "log10|1 - c_hat/c|"},
        {"defined", run.euler.defined},
        {"interior_states", run.euler.defined ? json(run.euler.interior) : json(nullptr)},
        {"max_log10", any ? json(run.euler.maxLog10) : json(nullptr)},
        {"mean_log10", any ? json(run.euler.meanLog10) : json(nullptr)},
        {"max_at",
         any ? json{{"k_index", run.euler.maxCapital}, {"z_index", run.euler.maxProductivity}} : json(nullptr)},
        {"grid_resolution_log10", any ? json(run.euler.resolutionLog10) : json(nullptr)},
    };
    if (!run.euler.defined)
        doc["euler_errors"]["undefined_because"] = eulerErrorsUndefined;
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016llx", static_cast<unsigned long long>(run.csv.fnv1a64));
    doc["csv"] = {{"bytes", run.csv.bytes}, {"fnv1a64", checksum}};
    doc["libraries"] = {
        {"cblas", VFI_CBLAS_NAME},
        {"cblas_package", VFI_CBLAS_PACKAGE},
        {"compiler", VFI_CXX_COMPILER},
        {"nlohmann_json", std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
                              std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
                              std::to_string(NLOHMANN_JSON_VERSION_PATCH)},
    };
    return doc.dump(2) + "\n";
}

std::string utcTimestamp(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[sizeof "2026-12-23T06:45:00Z"];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void printSummary(std::FILE* out, const RunRecord& run, const std::string& csvPath)
{
    std::fprintf(out, "Solver: %s", solverName(run.solver));
    if (!run.device.empty())
        std::fprintf(out, " (%s)", run.device.c_str());
    std::fprintf(out, "\nSteps: %d (%s)\nFinal change: %.6g\nWall time: %.3f s\n", run.steps,
                 run.converged ? "converged" : "NOT converged", run.change, run.wallSeconds);
    if (!run.euler.defined)
        std::fprintf(out, "Euler errors: %s\n", eulerErrorsUndefined);
    else if (run.euler.interior == 0)
        std::fprintf(out, "Euler errors: no interior state (every policy at a grid end)\n");
    else
        std::fprintf(out,
                     "Euler errors, log10|1 - c_hat/c| over %d interior states: max %.2f, "
                     "mean %.2f\nGrid resolution, log10(h/c_min): %.2f\n",
                     run.euler.interior, run.euler.maxLog10, run.euler.meanLog10, run.euler.resolutionLog10);
    if (!csvPath.empty())
        std::fprintf(out, "Written: %s, %s\n", csvPath.c_str(), metadataPath(csvPath).c_str());
    std::fflush(out);
}
