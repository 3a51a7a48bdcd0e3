/*
 * Prints a finished run's record as a short text report, leaving out what does not apply: the
 * device name, the Euler figures or the line of written files.
 */
#include "solution.h"

void printSummary(std::FILE* out, const RunRecord& run, const std::string& csvPath) {
    std::fprintf(out, "Solver: %s", run.solver.c_str());
    if (!run.device.empty()) std::fprintf(out, " (%s)", run.device.c_str());
    std::fprintf(out, "\nSteps: %d (%s)\nFinal change: %.6g\nWall time: %.3f s\n", run.steps,
                 run.converged ? "converged" : "NOT converged", run.change, run.wallSeconds);
    // With no interior state the statistics keep their default 0.0, which as a log10 would read as
    // an error of 10^0 = 1, as large as consumption itself.
    if (run.euler.interior == 0)
        std::fprintf(out, "Euler errors: no interior state (every policy at a grid end)\n");
    else
        std::fprintf(out,
                     "Euler errors, log10|1 - c_hat/c| over %d interior states: max %.2f, "
                     "mean %.2f\nGrid resolution, log10(h/c_min): %.2f\n",
                     run.euler.interior, run.euler.maxLog10, run.euler.meanLog10,
                     run.euler.resolutionLog10);
    if (!csvPath.empty())
        std::fprintf(out, "Written: %s, %s\n", csvPath.c_str(), metadataPath(csvPath).c_str());
    std::fflush(out);
}
