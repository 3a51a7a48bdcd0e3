/*
 * Turns the command line into an AnalysisOptions and derives the output files' names from it.
 * parseAnalysisOptions hands each option to a lambda through readOptions, then takes the one
 * argument left at optind as the solution. A refused value leaves its reason in error and a false
 * result. outputPrefix and analysisOutputPaths run later, since they also need the CSV's path, and
 * settle where the results go. The usage text and the parser share maxSimulatedPeriods, so the
 * limit they state and enforce is the same.
 */
#include <getopt.h>
#include <sys/stat.h>

#include <charconv>
#include <limits>

#include "analysis.h"
#include "readOptions.h"

// A whole number in decimal digits only, within [least, most].
template <typename Int>
static bool parseCount(const char* text, Int least, Int most, Int& value)
{
    // Int is deduced from least, most and value together, so a caller's bounds must have exactly
    // the option's type: hence 1L and std::uint64_t{0} below.
    const char* end = text + std::char_traits<char>::length(text);
    // from_chars would take a minus sign for a signed Int, so the first character has to be a
    // digit.
    if (text == end || *text < '0' || *text > '9')
        return false;
    const auto [ptr, ec] = std::from_chars(text, end, value);
    // "12x" parses as 12 but stops at the x, so ptr differs from end and it is refused; digits too
    // many for Int set ec. A number that parses but lies out of range has already been stored in
    // value when false is returned.
    return ec == std::errc() && ptr == end && value >= least && value <= most;
}

// Options may follow the solution's name (getopt_long reorders argv).
bool parseAnalysisOptions(int argc, char* const* argv, AnalysisOptions& options, std::string& error)
{
    // Options whose character is missing from the short string ":ho:" below have a long form only.
    // The row of zeros ends the table, as getopt_long requires.
    static const option longOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"output", required_argument, nullptr, 'o'},
        {"periods", required_argument, nullptr, 'p'},
        {"shock", required_argument, nullptr, 'k'},
        {"simulate", required_argument, nullptr, 's'},
        {"seed", required_argument, nullptr, 'e'},
        {nullptr, 0, nullptr, 0},
    };
    const auto onOption = [&](int c) {
        switch (c) {
            case 'h':
                options.help = true;
                return true;
            case 'o':
                // outputPrefix reads an empty prefix as no -o given, so accepting one here would
                // quietly write beside the CSV.
                if (optarg[0] == '\0') {
                    error = "option -o/--output needs a prefix, not an empty one";
                    return false;
                }
                options.prefix = optarg;
                return true;
            case 'p':
                if (!parseCount(optarg, 1, 1000000, options.periods)) {
                    error = std::string("--periods '") + optarg + "' is not a whole number from 1 to 1000000";
                    return false;
                }
                return true;
            case 'k': {
                const std::string name = optarg;
                if (name == "up" || name == "down") {
                    options.shock = name == "up" ? Shock::up : Shock::down;
                    return true;
                }
                error = "unknown shock '" + name + "' (choose up or down)";
                return false;
            }
            case 's':
                if (!parseCount(optarg, 1L, maxSimulatedPeriods, options.simulate)) {
                    error = std::string("--simulate '") + optarg + "' is not a whole number from 1 to " +
                            std::to_string(maxSimulatedPeriods);
                    return false;
                }
                return true;
            default:  // 'e'
                // The bounds cover the whole type; 18446744073709551616, which is 2^64, is refused
                // through from_chars's overflow error.
                if (!parseCount(optarg, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max(), options.seed)) {
                    error = std::string("--seed '") + optarg + "' is not a whole number from 0 to 2^64 - 1";
                    return false;
                }
                return true;
        }
    };
    if (!readOptions(argc, argv, ":ho:", longOptions, onOption, error))
        return false;
    // Help needs no solution, so this comes before the check for one and options.input stays
    // unset.
    if (options.help)
        return true;
    // optind is the index of the first argument that is no option, so it equals argc when there is
    // none and argc - 1 when there is exactly one.
    if (optind == argc) {
        error = "no solution named: give the JSON or the CSV vfi-solution wrote";
        return false;
    }
    if (optind + 1 < argc) {
        error = std::string("unexpected argument '") + argv[optind + 1] + "'";
        return false;
    }
    options.input = argv[optind];
    return true;
}

std::string analysisUsage(const char* program)
{
    return std::string("Usage: ") + program +
           " [-o PREFIX] [--periods T] [--shock up|down] [--simulate T [--seed S]] SOLUTION\n"
           "\n"
           "Reads a solution vfi-solution wrote (SOLUTION: its .json or its .csv), checks\n"
           "that the pair is whole, and computes what the model implies on the solver's\n"
           "grid: the stationary distribution of the chain (k, z) -> (G(k, z), z'), the\n"
           "moments of capital, output, consumption, investment and productivity under\n"
           "it, impulse responses to a productivity shock and, on request, a simulated\n"
           "history.\n"
           "\n"
           "Options:\n"
           "  -o, --output PREFIX  write PREFIX.distribution.csv, PREFIX.irf.csv,\n"
           "                       PREFIX.analysis.json (and PREFIX.simulation.csv);\n"
           "                       default: the CSV's path without .csv. A directory\n"
           "                       (one that exists, or PREFIX ending in /) takes them\n"
           "                       under the CSV's name without .csv\n"
           "      --periods T      periods of the impulse responses (default 200)\n"
           "      --shock up|down  productivity moved one grid point up (default) or down\n"
           "      --simulate T     simulate T periods (std::mt19937_64, inverse-CDF draws),\n"
           "                       at most " +
           std::to_string(maxSimulatedPeriods) +
           " (6 bytes a period held, about\n"
           "                       110 bytes a period written)\n"
           "      --seed S         the generator's seed (default 1)\n"
           "  -h, --help           print this help and exit\n"
           "\n"
           "The files are written together, each through a temporary beside it, and\n"
           "replace existing regular files only, never the solution's own files.\n"
           "Exit status: 0 on success; 1 when the solution cannot be used (missing,\n"
           "truncated, edited, not matching its JSON, not vfi-solution's) or an output\n"
           "cannot be written; 2 for a usage error.\n";
}

// For runs/a.csv: without -o the prefix is runs/a; with -o out it is out/a where out is a
// directory, and plain out otherwise.
std::string outputPrefix(const AnalysisOptions& options, const std::string& csvPath)
{
    const std::string extension = ".csv";
    std::string stem = csvPath;
    // The size must exceed the extension's, so a path that is just ".csv" is kept whole and does
    // not become an empty stem.
    if (csvPath.size() > extension.size() &&
        csvPath.compare(csvPath.size() - extension.size(), extension.size(), extension) == 0)
        stem = csvPath.substr(0, csvPath.size() - extension.size());
    if (options.prefix.empty())
        return stem;
    // A directory takes the outputs under the input's own name, rather than as
    // hidden files (dir/.irf.csv) or as files beside it named after it.
    struct stat status {};
    // A trailing slash decides by itself, so a directory that does not exist yet still counts as
    // one. Where stat fails the prefix is taken as the start of a file name.
    const bool directory =
        options.prefix.back() == '/' || (stat(options.prefix.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
    if (!directory)
        return options.prefix;
    const std::size_t slash = stem.rfind('/');
    return options.prefix + (options.prefix.back() == '/' ? "" : "/") +
           (slash == std::string::npos ? stem : stem.substr(slash + 1));
}

std::vector<std::string> analysisOutputPaths(const AnalysisOptions& options, const std::string& csvPath)
{
    const std::string prefix = outputPrefix(options, csvPath);
    std::vector<std::string> paths = {prefix + ".distribution.csv", prefix + ".irf.csv"};
    if (options.simulate > 0)
        paths.push_back(prefix + ".simulation.csv");
    // The JSON comes last: analysisJson records the sizes and checksums of the files written
    // before it.
    paths.push_back(prefix + ".analysis.json");
    return paths;
}
