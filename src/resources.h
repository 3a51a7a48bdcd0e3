#pragma once
#include <cmath>

#include "settings.h"

// Output of capital k at productivity z, k^capitalShare * z.
inline double outputOf(double k, double z, double capitalShare) { return std::pow(k, capitalShare) * z; }

// Resources of capital k at productivity z: undepreciated capital plus
// output, (1 - depreciation)*k + k^capitalShare*z, every operation rounded on
// its own. The form for settings other than the build's (a written solution's).
inline double resourcesOf(double k, double z, double capitalShare, double depreciation)
{
    const double kept = (1 - depreciation) * k;
    const double output = outputOf(k, z, capitalShare);
    return kept + output;
}

// Resources at the settings' alpha and delta. The Bellman step and the
// solution's consumption both use this form.
inline double resources(const Settings& settings, double k, double z)
{
    return resourcesOf(k, z, settings.alpha, settings.delta);
}
