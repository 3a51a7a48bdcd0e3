#include "solution.h"

// The throttle may have skipped the last steps: show the final count, then end
// the line so that what follows starts on a fresh one.
void finishProgress(Progress& progress, int steps, double change) {
    if (progress.out == nullptr || !progress.shown || progress.finished) return;
    writeProgressLine(progress, steps, change);
    std::fputc('\n', progress.out);
    std::fflush(progress.out);
    progress.finished = true;
}
