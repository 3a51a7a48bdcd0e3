#include "candidateValue.h"
#include "globalvars.h"
#include "host.h"

// Exhaustive scan of the bracket imin .. imin+nc-1. The comparison is strict,
// so the first of equal maxima wins and a NaN candidate never does.
void grid_max(const Settings& settings, const int& imin, const int& nc, int& ic, double& vc, double& vmax, int& icmax,
              const double& w, const double* K, const double* EV, double* vslot, double* gslot)
{
    const double eta = settings.eta, beta = settings.beta;
    vc = candidateValue(w, K, imin, EV[0], eta, beta);
    vmax = vc;
    icmax = 0;
    for (ic = 1; ic < nc; ic = ic + 1) {
        vc = candidateValue(w, K, imin + ic, EV[ic], eta, beta);
        if (vc > vmax) {
            icmax = ic;
            vmax = vc;
        }
    }
    *vslot = vmax;
    *gslot = static_cast<double>(imin + icmax);
}

void grid_max(const int& imin, const int& nc, int& ic, double& vc, double& vmax, int& icmax, const double& w,
              const double* K, const double* EV, double* vslot, double* gslot)
{
    grid_max(buildSettings, imin, nc, ic, vc, vmax, icmax, w, K, EV, vslot, gslot);
}
