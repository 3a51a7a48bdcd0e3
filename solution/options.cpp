/*
 * Turns the command line into a SolutionOptions and builds the help text. parseOptions hands the
 * option table and a callback to readOptions; the callback stores each choice, and combinations of
 * options are judged only after that call has succeeded, so their order on the command line does
 * not matter. Settings and sweep lists are stored here as the text given, with no check of their
 * names or values. A refusal returns false with one message in error, which main prints before it
 * ends with status 2.
 */
#include <getopt.h>

#include "readOptions.h"
#include "solution.h"

const char* solverName(Solver solver) { return solver == Solver::device ? "device" : "host"; }

// The leading '+' stops at the first operand instead of reordering argv.
bool parseOptions(int argc, char* const* argv, SolutionOptions& options, std::string& error)
{
    // Options whose letter is missing from the short string given to readOptions (a, P, S, F, W,
    // U) exist in long form only; the letter just selects the case in onOption. getopt_long needs
    // the entry of zeros to find the end of the table.
    static const option longOptions[] = {
        {"analyse", no_argument, nullptr, 'a'},      {"help", no_argument, nullptr, 'h'},
        {"output", required_argument, nullptr, 'o'}, {"print-settings", no_argument, nullptr, 'P'},
        {"set", required_argument, nullptr, 'S'},    {"settings", required_argument, nullptr, 'F'},
        {"solver", required_argument, nullptr, 's'}, {"sweep", required_argument, nullptr, 'W'},
        {"summary-only", no_argument, nullptr, 'U'}, {nullptr, 0, nullptr, 0},
    };
    // Returns false only after setting error. optarg is getopt's global and holds text only for
    // the options marked required_argument, so the no_argument cases must not read it.
    const auto onOption = [&](int c) {
        switch (c) {
            case 'a':
                options.analyse = true;
                return true;
            case 'h':
                options.help = true;
                return true;
            case 'P':
                options.printSettings = true;
                return true;
            case 'W':
                // Appended in command-line order, which carries meaning: the help promises that
                // the first sweep named is the outermost.
                options.sweeps.push_back(optarg);
                return true;
            case 'U':
                options.summaryOnly = true;
                return true;
            case 'S':
            case 'F':
                // Both options share one list, so their relative order survives; the flag is true
                // for a settings file and false for a single NAME=VALUE.
                options.settingsChoices.push_back({c == 'F', optarg});
                return true;
            case 'o':
                // An empty output name means "write nothing" in the checks below and in main, so
                // accepting one here would silently drop the files.
                if (optarg[0] == '\0') {
                    error = "option -o/--output needs a file name, not an empty one";
                    return false;
                }
                if (std::string(optarg) == "-") {
                    error =
                        "option -o/--output writes files only; '-' (standard output) is "
                        "refused: name a file (./- for one called -)";
                    return false;
                }
                options.output = optarg;
                return true;
            // A letter added to the table without its own case would land here and be taken for a
            // solver name; for a no_argument option optarg would then be null, which std::string
            // cannot be built from.
            default: {  // 's'
                const std::string name = optarg;
                if (name == "host") {
                    options.solver = Solver::host;
                } else if (name == "device") {
                    options.solver = Solver::device;
                } else {
                    error = "unknown solver '" + name + "' (choose host or device)";
                    return false;
                }
                return true;
            }
        }
    };
    // The ':' after the '+' makes getopt return ':' for a missing argument, apart from '?' for an
    // unknown option, and print no message of its own.
    if (!readOptions(argc, argv, "+:ho:s:", longOptions, onOption, error))
        return false;
    // optind is the first argument getopt did not consume. Unlike the checks below, this one makes
    // no exception for --help.
    if (optind < argc) {
        error = std::string("unexpected argument '") + argv[optind] + "'";
        return false;
    }
    // From here on --help lifts every check, since main prints the help before it looks at the
    // other options.
    if (options.printSettings && !options.output.empty() && !options.help) {
        error = "option --print-settings solves nothing: it takes no -o FILE";
        return false;
    }
    if (!options.sweeps.empty() && !options.help) {
        // Tested before the missing -o: otherwise the user would be told to add an -o that the
        // check above then refuses.
        if (options.printSettings) {
            error = "option --print-settings solves nothing: it takes no --sweep";
            return false;
        }
        if (options.output.empty()) {
            error = "option --sweep needs -o DIR/PREFIX.csv: it names each solve's files and the summary";
            return false;
        }
    }
    if (options.summaryOnly && options.sweeps.empty() && !options.help) {
        error = "option --summary-only belongs to a sweep: it needs --sweep NAME=LIST";
        return false;
    }
    // Together with the first check this also rules out --analyse with --print-settings: without
    // -o it fails here, with -o it fails there.
    if (options.analyse && options.output.empty() && !options.help) {
        error = "option --analyse needs -o FILE: it analyses the files written";
        return false;
    }
    return true;
}

namespace {

// text broken at spaces into lines of at most width columns, each starting with indent.
std::string wrapped(const std::string& text, const std::string& indent, std::size_t width)
{
    // A line longer than indent already holds a word; that test decides below whether a space or a
    // break may come before the next one.
    std::string out, line = indent;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(at, end - at);
        // The 1 is the joining space. With width 78, a line of 70 columns takes a word of 7 (70 +
        // 1 + 7 = 78) but not one of 8. A word too long for any line is never split: it stands
        // alone and overruns.
        if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + word;
        // Steps over the space; after the last word this passes text.size() and ends the loop.
        at = end + 1;
    }
    // The last line gets no newline, so the caller adds it. Empty text gives the indent alone.
    return out + line;
}

}  // namespace

// The setting names and CSV columns come from settingNames() and solutionCsvColumns, so the help
// follows them. The rest is fixed text: a change to the options in parseOptions or to the exit
// statuses in main must be repeated here by hand.
std::string usageText(const char* program)
{
    return std::string("Usage: ") + program +
           " [--solver host|device] [--settings FILE] [--set NAME=VALUE ...]\n"
           "       [-o FILE.csv [--analyse] | --print-settings]\n"
           "       [--sweep NAME=LIST ... -o DIR/PREFIX.csv [--summary-only] [--analyse]]\n"
           "\n"
           "Solves the stochastic growth model once with the settings this program was\n"
           "built with, or with some of them changed, prints a short summary with the\n"
           "Euler-equation errors of the policy, and optionally writes the solution to disk.\n"
           "\n"
           "Options:\n"
           "  -s, --solver NAME   host (default): the single-threaded host solver;\n"
           "                      device: the data-parallel device solver\n"
           "  -o, --output FILE   write the solution as CSV to FILE and its metadata as\n"
           "                      JSON beside it (FILE with .csv replaced by .json);\n"
           "                      both replace existing regular files together, keeping\n"
           "                      their permission bits; any other kind of file there,\n"
           "                      a symbolic link included, is refused; '-' is refused\n"
           "                      (no writing to standard output)\n"
           "      --analyse       then analyse the written solution as vfi-analyse FILE\n"
           "                      does (stationary distribution, moments, impulse\n"
           "                      responses), its files beside FILE, every output\n"
           "                      checked before the solve\n"
           "      --set NAME=VALUE  solve with setting NAME changed to VALUE (repeatable;\n"
           "                      names as in the metadata's settings:\n" +
           wrapped(settingNames() + ");", "                      ", 78) +
           "\n"
           "                      tol follows beta, (1 - beta)*1e-8, unless it is set;\n"
           "                      a value the build would refuse is refused (status 2)\n"
           "      --settings FILE  the settings of a written solution's JSON (to solve it\n"
           "                      again), or a file of NAME=VALUE lines (# comments);\n"
           "                      --set options after it override it\n"
           "      --sweep NAME=LIST  solve once for each value of NAME in LIST, a,b,c or\n"
           "                      start:stop:count (evenly spaced, both ends included);\n"
           "                      repeatable (every combination, the first named\n"
           "                      outermost), over --set/--settings; writes\n"
           "                      PREFIX-NNN.csv/.json per solve and PREFIX-summary.csv\n"
           "                      and .json, one row per solve; exit status 1 when a\n"
           "                      solve failed, else 3 when one did not converge\n"
           "      --summary-only  a sweep writes its summary alone\n"
           "      --print-settings  print the settings the solve would run with, as a\n"
           "                      --settings file, and exit without solving\n"
           "  -h, --help          print this help and exit\n"
           "\n"
           "CSV columns, one row per state, capital index outer:\n"
           "  " +
           solutionCsvColumns +
           "\n"
           "\n"
           "Progress (steps and the current change) is shown on standard error when it\n"
           "is a terminal. Exit status: 0 on success; 1 when a file or standard output\n"
           "cannot be written (no new file is left behind), the device failed or the\n"
           "solve's values are not finite (no file is written); 2 for a usage error or\n"
           "a refused setting (nothing is written);\n"
           "3 when the solve stopped without converging (the files are still written,\n"
           "with \"converged\": false in the metadata).\n";
}
