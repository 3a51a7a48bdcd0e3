#include "globalvars.h"
#include "host.h"

// nk equally spaced points from 5 % below the lowest steady state to 5 % above
// the highest. The last point comes from the same formula as the others, so it
// can differ from the upper bound in the last bits.
void kGrid(const Settings& settings, const double* Z, double* K)
{
    const int nk = settings.nk, nz = settings.nz;
    const double a = steadyCapital(settings, Z[0]) * 0.95;
    const double b = steadyCapital(settings, Z[nz - 1]) * 1.05;
    const double h = (b - a) / static_cast<double>(nk - 1);
    for (int i = 0; i < nk; ++i)
        K[i] = static_cast<double>(i) * h + a;
}

void kGrid(const double* Z, double* K) { kGrid(buildSettings, Z, K); }
