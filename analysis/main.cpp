// vfi-analyse: the stationary distribution, moments, impulse responses and a
// simulated history of a solution vfi-solution wrote.
#include <new>

#include "analysis.h"

static int analyseMain(int argc, char** argv)
{
    AnalysisOptions options;
    std::string error;
    if (!parseAnalysisOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "vfi-analyse: %s\nTry 'vfi-analyse --help' for more.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(analysisUsage("vfi-analyse").c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    const int status = runAnalysis(options, "vfi-analyse", stdout);
    if (status == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        std::fprintf(stderr, "vfi-analyse: write error on standard output\n");
        return 1;
    }
    return status;
}

// Memory that runs out outside the analysis ends the run with a message too,
// never an abort.
int main(int argc, char** argv)
{
    waitPassivelyUnlessChosen(argv);
    try {
        return analyseMain(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "vfi-analyse: out of memory\n");
        return 1;
    }
}
