#include "candidateValue.h"
#include "host.h"

// Exhaustive scan of the bracket imin .. imin+nc-1. The comparison is strict,
// so the first of equal maxima wins and a NaN candidate never does.
void grid_max(const int& imin, const int& nc, int& ic, double& vc, double& vmax, int& icmax, const double& w,
              const double* K, const double* EV, double* vslot, double* gslot)
{
    vc = candidateValue(w, K, imin, EV[0]);
    vmax = vc;
    icmax = 0;
    for (ic = 1; ic < nc; ic = ic + 1) {
        vc = candidateValue(w, K, imin + ic, EV[ic]);
        if (vc > vmax) {
            icmax = ic;
            vmax = vc;
        }
    }
    *vslot = vmax;
    *gslot = static_cast<double>(imin + icmax);
}
