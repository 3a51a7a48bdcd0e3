#include "solution.h"

// One line, rewritten in place with '\r'. The padding clears what a longer
// earlier line left behind; the flush puts it on the terminal now.
void writeProgressLine(Progress& progress, int steps, double change) {
    std::fprintf(progress.out, "\r%s step %d, change %.3e   ", progress.label, steps, change);
    std::fflush(progress.out);
    progress.shown = true;
}
