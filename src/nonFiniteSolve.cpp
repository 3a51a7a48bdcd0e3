/*
 * Describes the first NaN or infinity a solve ended with, looking at its last change before the
 * value function; "" means both are finite.
 */
#include <cmath>
#include <cstdio>

#include "host.h"

// The sign of a NaN means nothing; it is not printed.
static double shown(double x) { return std::isnan(x) ? std::fabs(x) : x; }

std::string nonFiniteSolve(const char* solver, const SolveResult& info, const double* V, int nk, int nz)
{
    char text[256];
    if (!std::isfinite(info.change)) {
        std::snprintf(text, sizeof text, "the %s solver ended on a change of %g after %d steps", solver,
                      shown(info.change), info.steps);
        return text;
    }
    // Productivity varies fastest in V: with nz = 4, s = 11 is reported as capital index 2,
    // productivity index 3.
    for (int s = 0; s < nk * nz; ++s) {
        if (!std::isfinite(V[s])) {
            std::snprintf(text, sizeof text,
                          "the %s solver's value function is %g at capital index %d, productivity index %d "
                          "(after %d steps)",
                          solver, shown(V[s]), s / nz, s % nz, info.steps);
            return text;
        }
    }
    return "";
}
