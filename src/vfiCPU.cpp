#include <algorithm>
#include <cstdlib>
#include <utility>

#include "blas.h"
#include "globalvars.h"
#include "host.h"
#include "iterationRules.h"

int vfiCPU(double* V, double* G) { return vfiCPU(V, G, buildSettings, nullptr, nullptr); }

int vfiCPU(double* V, double* G, const SolveRequest* request, SolveResult* result)
{
    return vfiCPU(V, G, buildSettings, request, result);
}

// Host solver: productivity process, capital grid and initial guess, then Bellman
// steps until a maximising step's sup-norm change is at most tol (a NaN
// change also ends it) or maxsteps steps have run.
// The two value arrays change places by pointer; the change is formed in place
// in the array the step has just read.
int vfiCPU(double* V, double* G, const Settings& settings, const SolveRequest* request, SolveResult* result)
{
    const int nk = settings.nk, nz = settings.nz;
    const int n = nk * nz;
    double* K = allocDoubles(nk, "K");
    double* Z = allocDoubles(nz, "Z");
    double* P = allocDoubles(static_cast<long>(nz) * nz, "P");
    double* spare = allocDoubles(n, "the value function");

    productivityProcess(settings, Z, P);
    kGrid(settings, Z, K);
    vfInit(settings, Z, spare);

    // Scratch of the Bellman step, owned here and handed to every step.
    int imin, imax, nc, ilo, ihi, imid, imid1, icmax, i, j, ic;
    double vc, vmax, vlo, vhi, vtop, w;

    double* V0 = spare;
    double* Vnext = V;
    const auto step = [&](const bool& evaluatePolicy) {
        vfStep(settings, imin, imax, nc, ilo, ihi, imid, imid1, vc, vmax, icmax, vlo, vhi, vtop, i, j, ic, w,
               evaluatePolicy, K, Z, P, nullptr, V0, Vnext, G);
        cblas_daxpy(n, -1.0, Vnext, 1, V0, 1);
        const auto m = cblas_idamax(n, V0, 1);
        const double change = V0[m];
        std::swap(V0, Vnext);
        return change;
    };
    const SolveResult outcome = iterate(step, settings.howard, settings.tol, settings.maxsteps, request);
    // Both arrays end holding the last step's values, whichever one it wrote.
    for (int s = 0; s < n; ++s)
        Vnext[s] = V0[s];

    if (result != nullptr) {
        *result = outcome;
        if (request != nullptr && request->returnGrids) {
            result->K.assign(K, K + nk);
            result->Z.assign(Z, Z + nz);
            result->P.assign(P, P + nz * nz);
        }
    }
    std::free(spare);
    std::free(P);
    std::free(Z);
    std::free(K);
    return 0;
}
