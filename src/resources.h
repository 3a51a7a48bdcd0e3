#pragma once
#include <cmath>

#include "globalvars.h"

// Resources of capital k at productivity z: undepreciated capital plus
// output, (1 - delta)*k + k^alpha*z, every operation rounded on its own.
// The Bellman step and the solution's consumption both use this form.
inline double resources(double k, double z)
{
    const double kept = (1 - delta) * k;
    const double output = std::pow(k, alpha) * z;
    return kept + output;
}
