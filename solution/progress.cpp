#include "iterationRules.h"
#include "solution.h"

// One line, rewritten in place with '\r'. The padding clears what a longer
// earlier line left behind; the flush puts it on the terminal now.
void writeProgressLine(Progress& progress, int steps, double change)
{
    std::fprintf(progress.out, "\r%s step %d, change %.3e   ", progress.label, steps, change);
    std::fflush(progress.out);
    progress.shown = true;
}

// The first step is shown at once, later ones at most once per interval, so a
// fast solve costs a handful of writes however many steps it takes.
void reportProgress(Progress& progress, int steps, double change, std::chrono::steady_clock::time_point now)
{
    if (progress.out == nullptr || progress.finished)
        return;
    if (progress.shown && now - progress.last < progress.interval)
        return;
    progress.last = now;
    writeProgressLine(progress, steps, change);
}

// The throttle may have skipped the last steps: show the final count, then end
// the line so that what follows starts on a fresh one.
void finishProgress(Progress& progress, int steps, double change)
{
    if (progress.out == nullptr || !progress.shown || progress.finished)
        return;
    writeProgressLine(progress, steps, change);
    std::fputc('\n', progress.out);
    std::fflush(progress.out);
    progress.finished = true;
}

// The converging step ends the progress line at once, so whatever is printed
// next, by the solver or by the program, starts on a line of its own. The
// step numbered `steps` had `steps - 1` steps before it.
void progressOnStep(int steps, double change, void* context)
{
    Progress& progress = *static_cast<Progress*>(context);
    reportProgress(progress, steps, change, std::chrono::steady_clock::now());
    if (hasConverged(change, evaluatesPolicy(steps - 1, progress.howard), progress.tol))
        finishProgress(progress, steps, change);
}
