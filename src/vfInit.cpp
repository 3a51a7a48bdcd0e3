#include <cmath>

#include "globalvars.h"
#include "host.h"

// Initial guess: one period's utility of steady-state consumption at each
// state's productivity level (not the discounted sum: no division by 1 - beta).
void vfInit(const Settings& settings, const double* Z, double* V)
{
    const int nk = settings.nk, nz = settings.nz;
    const double alpha = settings.alpha, delta = settings.delta;
    withUtility(settings.eta, [&](const auto& u) {
        for (int i = 0; i < nk; ++i) {
            for (int j = 0; j < nz; ++j) {
                const double z = Z[j];
                const double k = steadyCapital(settings, z);
                const double c = (std::pow(k, alpha) * z) - (k * delta);
                V[i * nz + j] = u(c);
            }
        }
    });
}

void vfInit(const double* Z, double* V) { vfInit(buildSettings, Z, V); }
