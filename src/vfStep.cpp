#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "blas.h"
#include "globalvars.h"
#include "host.h"
#include "resources.h"

// Resize the step's expected-value buffer; old contents are never used. A
// failed reallocation ends the program: the step has no way to report it, and
// carrying on would write through a null pointer.
static double* resizeExpectations(double* EV, int n)
{
    auto* grown = static_cast<double*>(std::realloc(EV, static_cast<std::size_t>(n) * sizeof(double)));
    if (grown == nullptr) {
        std::fprintf(stderr, "%s: out of memory: cannot grow the expected-value buffer to %d doubles\n",
                     program_invocation_short_name, n);
        std::free(EV);
        std::exit(EXIT_FAILURE);
    }
    return grown;
}

// One Bellman step over every state, capital index outer. In maximisation the
// choice just made at capital index i-1 bounds the bracket from below
// (the policy is monotone in capital). A state whose resources are below K[0]
// can afford no grid point: its value is -infinity and its policy 0, and
// nothing outside the grid is read. Policy evaluation of a choice that the
// resources no longer cover gives -infinity likewise.
void vfStep(const Settings& settings, int& imin, int& imax, int& nc, int& ilo, int& ihi, int& imid, int& imid1,
            double& vc, double& vmax, int& icmax, double& vlo, double& vhi, double& vtop, int& i, int& j, int& ic,
            double& w, const bool& howard, const double* K, const double* Z, const double* P, double* EV,
            const double* V0, double* V, double* G)
{
    const int nk = settings.nk, nz = settings.nz;
    const double alpha = settings.alpha, delta = settings.delta, eta = settings.eta, beta = settings.beta;
    const char maxtype = letterOf(settings.maxtype);
    constexpr double noChoice = -std::numeric_limits<double>::infinity();
    withUtility(eta, [&](const auto& u) {
        for (i = 0; i < nk; i = i + 1) {
            for (j = 0; j < nz; j = j + 1) {
                const int s = i * nz + j;
                w = resourcesOf(K[i], Z[j], alpha, delta);

                if (howard) {
                    const int g = static_cast<int>(G[s]);
                    EV = resizeExpectations(EV, 1);
                    EV[0] = cblas_ddot(nz, V0 + g * nz, 1, P + j * nz, 1);
                    if (K[g] > w) {  // only after an empty bracket
                        V[s] = noChoice;
                        continue;
                    }
                    V[s] = beta * EV[0] + u(w - K[g]);
                    continue;
                }

                imin = 0;
                imax = binary_val(w, nk, K);
                if (K[imax] > w)
                    imax = imax - 1;
                if (i > 0) {
                    const double gp = G[(i - 1) * nz + j];
                    if (imin < gp && gp < imax)
                        imin = static_cast<int>(gp);
                }
                nc = imax - imin + 1;
                if (maxtype != 'g' && maxtype != 'b')
                    continue;  // another maximiser writes nothing
                if (nc < 1) {
                    V[s] = noChoice;
                    G[s] = 0.0;
                    continue;
                }
                EV = resizeExpectations(EV, nc);
                cblas_dgemv(CblasRowMajor, CblasNoTrans, nc, nz, 1.0, V0 + imin * nz, nz, P + j * nz, 1, 0.0, EV, 1);
                if (maxtype == 'g') {
                    grid_max(settings, u, imin, nc, ic, vc, vmax, icmax, w, K, EV, V + s, G + s);
                } else {
                    binary_max(settings, u, imin, nc, ilo, ihi, imid, imid1, vlo, vhi, vtop, w, K, EV, V + s, G + s);
                }
            }
        }
    });
    std::free(EV);
}

void vfStep(int& imin, int& imax, int& nc, int& ilo, int& ihi, int& imid, int& imid1, double& vc, double& vmax,
            int& icmax, double& vlo, double& vhi, double& vtop, int& i, int& j, int& ic, double& w, const bool& howard,
            const double* K, const double* Z, const double* P, double* EV, const double* V0, double* V, double* G)
{
    vfStep(buildSettings, imin, imax, nc, ilo, ihi, imid, imid1, vc, vmax, icmax, vlo, vhi, vtop, i, j, ic, w, howard,
           K, Z, P, EV, V0, V, G);
}
