#include "solution.h"

// The first step is shown at once, later ones at most once per interval, so a
// fast solve costs a handful of writes however many steps it takes.
void reportProgress(Progress& progress, int steps, double change,
                    std::chrono::steady_clock::time_point now) {
    if (progress.out == nullptr || progress.finished) return;
    if (progress.shown && now - progress.last < progress.interval) return;
    progress.last = now;
    writeProgressLine(progress, steps, change);
}
