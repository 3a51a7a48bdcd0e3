#include <cmath>

#include "globalvars.h"
#include "solution.h"

// The same operations, each rounded, as the resources of a state in the host
// Bellman step, so that consumption here matches the solver's own.
double resources(double k, double z) {
    const double output = std::pow(k, alpha) * z;
    const double kept = (1.0 - delta) * k;
    return kept + output;
}
