#include <cmath>

#include "globalvars.h"
#include "host.h"

// k*(z) = pow((1/(alpha z)) * r, 1/(alpha - 1)) with r = 1/beta - 1 + delta:
// the reciprocal of alpha*z is formed first and then multiplied by r.
double steadyCapitalOf(double z, double capitalShare, double discount, double depreciation)
{
    const double q = 1.0 / discount;
    const double r = (q - 1.0) + depreciation;
    const double e = 1.0 / (capitalShare - 1.0);
    const double s = 1.0 / (capitalShare * z);
    return std::pow(s * r, e);
}

double steadyCapital(const Settings& settings, double z)
{
    return steadyCapitalOf(z, settings.alpha, settings.beta, settings.delta);
}

double steadyCapital(double z) { return steadyCapital(buildSettings, z); }
