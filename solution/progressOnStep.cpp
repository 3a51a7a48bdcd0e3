#include <cmath>

#include "globalvars.h"
#include "solution.h"

// The converging step ends the progress line at once, so whatever is printed
// next, by the solver or by the program, starts on a line of its own.
void progressOnStep(int steps, double change, void* context) {
    Progress& progress = *static_cast<Progress*>(context);
    reportProgress(progress, steps, change, std::chrono::steady_clock::now());
    if (std::fabs(change) <= tol) finishProgress(progress, steps, change);
}
