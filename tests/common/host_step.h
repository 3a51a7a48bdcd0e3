#pragma once
// One host Bellman step over every state, with scratch variables of its own,
// for the tests of the host step and of the device step beside it. The step
// obtains its own expectation buffer, as in the solver.
#include "host.h"

inline void hostStep(bool evaluatePolicy, const double* K, const double* Z, const double* P, const double* V0,
                     double* V, double* G)
{
    int imin, imax, nc, ilo, ihi, imid, imid1, icmax, i, j, ic;
    double vc, vmax, vlo, vhi, vtop, w;
    vfStep(imin, imax, nc, ilo, ihi, imid, imid1, vc, vmax, icmax, vlo, vhi, vtop, i, j, ic, w, evaluatePolicy, K, Z, P,
           nullptr, V0, V, G);
}
