#include <cmath>

#include "globalvars.h"
#include "solution.h"

// The device solver prints its own timing line on standard output right after
// its last step; ending the progress line here keeps that line off it.
void progressOnStep(int steps, double change, void* context) {
    Progress& progress = *static_cast<Progress*>(context);
    reportProgress(progress, steps, change, std::chrono::steady_clock::now());
    if (std::fabs(change) <= tol) finishProgress(progress, steps, change);
}
