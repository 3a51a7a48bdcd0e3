/*
 * Finds the best next-capital choice for one state by trying each candidate in a bracket, then
 * stores its value and its grid index. The shorter overloads fill in the utility from eta, or the
 * build's settings, and forward to the template.
 */
#include "candidateValue.h"
#include "globalvars.h"
#include "host.h"

// Exhaustive scan of the bracket imin .. imin+nc-1. The comparison is strict,
// so the first of equal maxima wins and a NaN candidate never does.
template <class Utility>
void grid_max(const Settings& settings, const Utility& u, const int& imin, const int& nc, int& ic, double& vc,
              double& vmax, int& icmax, const double& w, const double* K, const double* EV, double* vslot,
              double* gslot)
{
    // Candidate 0 is evaluated before the loop, so nc must be at least 1. EV counts from the
    // bracket's start, while candidateValue gets the position in the whole grid K.
    const double beta = settings.beta;
    vc = candidateValue(w, K, imin, EV[0], u, beta);
    vmax = vc;
    icmax = 0;
    for (ic = 1; ic < nc; ic = ic + 1) {
        vc = candidateValue(w, K, imin + ic, EV[ic], u, beta);
        if (vc > vmax) {
            // An offset within the bracket; imin is added when the policy is stored, so imin 40
            // and offset 3 give 43.0.
            icmax = ic;
            vmax = vc;
        }
    }
    *vslot = vmax;
    *gslot = static_cast<double>(imin + icmax);
}

// The template's body is visible only here, so other units can link only against these
// instantiations.
template void grid_max(const Settings&, const PowerUtility&, const int&, const int&, int&, double&, double&, int&,
                       const double&, const double*, const double*, double*, double*);
template void grid_max(const Settings&, const LogUtility&, const int&, const int&, int&, double&, double&, int&,
                       const double&, const double*, const double*, double*, double*);

void grid_max(const Settings& settings, const int& imin, const int& nc, int& ic, double& vc, double& vmax, int& icmax,
              const double& w, const double* K, const double* EV, double* vslot, double* gslot)
{
    withUtility(settings.eta,
                [&](const auto& u) { grid_max(settings, u, imin, nc, ic, vc, vmax, icmax, w, K, EV, vslot, gslot); });
}

void grid_max(const int& imin, const int& nc, int& ic, double& vc, double& vmax, int& icmax, const double& w,
              const double* K, const double* EV, double* vslot, double* gslot)
{
    grid_max(buildSettings, imin, nc, ic, vc, vmax, icmax, w, K, EV, vslot, gslot);
}
