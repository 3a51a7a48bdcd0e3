#include "readOptions.h"

#include <getopt.h>

// getopt_long keeps its position in globals: optind = 0 restarts it from
// scratch. The ':' makes a missing value its own case, and opterr = 0 leaves
// every message to us.
bool readOptions(int argc, char* const* argv, const char* shortOptions, const option* longOptions,
                 const std::function<bool(int letter)>& onOption, std::string& error)
{
    optind = 0;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, shortOptions, longOptions, nullptr)) != -1) {
        if (c == ':') {
            error = std::string("option ") + argv[optind - 1] + " needs a value";
            return false;
        }
        if (c == '?') {  // unknown or ambiguous option, or a value where none belongs
            const std::string word = argv[optind - 1];
            if (word.rfind("--", 0) != 0)
                error = std::string("unknown option -") + static_cast<char>(optopt);
            else if (const auto eq = word.find('='); eq != std::string::npos && optopt != 0)
                error = "option " + word.substr(0, eq) + " takes no value";
            else
                error = "unknown option " + word;
            return false;
        }
        if (!onOption(c))
            return false;
    }
    return true;
}
