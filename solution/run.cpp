#include "host.h"
#include "solution.h"
#include "vfiGPU.h"

// The host solver keeps its grids to itself; the same calls in the same order
// give the same K, Z and P bit for bit.
void buildGrids(double* K, double* Z, double* P) {
    const double lambda = 3.0;
    ar1(lambda, Z, P);
    kGrid(Z, K);
}

bool runSolver(Solver solver, double* V, double* G, SolveInfo& info, std::string& error) {
    if (solver == Solver::host) {
        vfiCPU(V, G, &info);
        return true;
    }
    if (vfiGPU(V, G, &info) != 0) {
        error = "the device solver failed";  // the failed operation is reported already
        return false;
    }
    return true;
}
