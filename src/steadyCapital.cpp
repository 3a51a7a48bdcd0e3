#include <cmath>

#include "globalvars.h"
#include "host.h"

// k*(z) = pow((1/(alpha z)) * r, 1/(alpha - 1)) with r = 1/beta - 1 + delta:
// the reciprocal of alpha*z is formed first and then multiplied by r.
double steadyCapital(double z)
{
    const double q = 1.0 / beta;
    const double r = (q - 1.0) + delta;
    const double e = 1.0 / (alpha - 1.0);
    const double s = 1.0 / (alpha * z);
    return std::pow(s * r, e);
}
