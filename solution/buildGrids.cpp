#include "host.h"
#include "solution.h"

// The host solver keeps its grids to itself; the same calls in the same order
// give the same K, Z and P bit for bit.
void buildGrids(double* K, double* Z, double* P) {
    const double lambda = 3.0;
    ar1(lambda, Z, P);
    kGrid(Z, K);
}
