#include <getopt.h>

#include "solution.h"

// getopt_long keeps its position in globals: optind = 0 restarts it from
// scratch, so the parser can run more than once in one process (the tests do).
// The leading '+' stops at the first operand instead of reordering argv, the
// ':' makes a missing value its own case, and opterr = 0 leaves every message
// to us, with the option as the user wrote it.
bool parseOptions(int argc, char* const* argv, SolutionOptions& options, std::string& error) {
    static const option longOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"output", required_argument, nullptr, 'o'},
        {"solver", required_argument, nullptr, 's'},
        {nullptr, 0, nullptr, 0},
    };
    optind = 0;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, "+:ho:s:", longOptions, nullptr)) != -1) {
        switch (c) {
            case 'h':
                options.help = true;
                break;
            case 'o':
                if (optarg[0] == '\0') {
                    error = "option -o/--output needs a file name, not an empty one";
                    return false;
                }
                options.output = optarg;
                break;
            case 's':
                options.solver = optarg;
                if (options.solver != "host" && options.solver != "device") {
                    error = "unknown solver '" + options.solver + "' (choose host or device)";
                    return false;
                }
                break;
            case ':':
                error = std::string("option ") + argv[optind - 1] + " needs a value";
                return false;
            default: {  // '?': unknown or ambiguous option, or a value where none belongs
                const std::string word = argv[optind - 1];
                if (word.rfind("--", 0) != 0) {
                    error = std::string("unknown option -") + static_cast<char>(optopt);
                } else if (const auto eq = word.find('='); eq != std::string::npos && optopt != 0) {
                    error = "option " + word.substr(0, eq) + " takes no value";
                } else {
                    error = "unknown option " + word;
                }
                return false;
            }
        }
    }
    if (optind < argc) {
        error = std::string("unexpected argument '") + argv[optind] + "'";
        return false;
    }
    return true;
}
