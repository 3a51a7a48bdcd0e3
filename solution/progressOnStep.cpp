#include "solution.h"

void progressOnStep(int steps, double change, void* context) {
    reportProgress(*static_cast<Progress*>(context), steps, change,
                   std::chrono::steady_clock::now());
}
