#include <cmath>
#include <cstdlib>
#include <utility>

#include "blas.h"
#include "globalvars.h"
#include "host.h"

int vfiCPU(double* V, double* G) { return vfiCPU(V, G, nullptr); }

// Host solver: Tauchen process, capital grid and initial guess, then Bellman
// steps until the sup-norm change is at most tol (a NaN change also ends it)
// or maxsteps steps have run.
// The two value arrays change places by pointer; the change is formed in place
// in the array the step has just read.
int vfiCPU(double* V, double* G, SolveInfo* info) {
    const int n = nk * nz;
    double* K = allocDoubles(nk, "K");
    double* Z = allocDoubles(nz, "Z");
    double* P = allocDoubles(static_cast<long>(nz) * nz, "P");
    double* spare = allocDoubles(n, "the value function");

    const double lambda = 3.0;
    ar1(lambda, Z, P);
    kGrid(Z, K);
    vfInit(Z, spare);

    // Scratch of the Bellman step, owned here and handed to every step.
    int imin, imax, nc, ilo, ihi, imid, imid1, icmax, i, j, ic;
    double vc, vmax, vlo, vhi, vtop, w;
    bool evaluate = false;

    double* V0 = spare;
    double* Vnext = V;
    double change = 1.0;
    int iter = 0;  // steps done; a NaN change fails the test and ends the loop
    while (std::fabs(change) > tol && iter < maxsteps) {
        evaluate = iter > 2 && iter % howard != 0;
        vfStep(imin, imax, nc, ilo, ihi, imid, imid1, vc, vmax, icmax, vlo, vhi, vtop, i, j, ic, w,
               evaluate, K, Z, P, nullptr, V0, Vnext, G);
        cblas_daxpy(n, -1.0, Vnext, 1, V0, 1);
        const auto m = cblas_idamax(n, V0, 1);
        change = V0[m];
        std::swap(V0, Vnext);
        iter = iter + 1;
        if (info != nullptr && info->onStep != nullptr) info->onStep(iter, change, info->context);
    }
    // Both arrays end holding the last step's values, whichever one it wrote.
    for (int s = 0; s < n; ++s) Vnext[s] = V0[s];

    if (info != nullptr) {
        info->steps = iter;
        info->change = change;
        info->stepCapReached = std::fabs(change) > tol;
    }
    std::free(spare);
    std::free(P);
    std::free(Z);
    std::free(K);
    return 0;
}
