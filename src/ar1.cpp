#include <cmath>

#include "globalvars.h"
#include "host.h"
#include "settings.h"

// Tauchen's method: an evenly spaced grid of log productivity, lambda
// unconditional standard deviations either side of the mean, and cell
// probabilities of the conditional normal. The last column of each row takes
// what the others leave, so rows sum to 1 up to rounding.
void ar1(const Settings& settings, const double& lambda, double* Z, double* P)
{
    const double mu = settings.mu, rho = settings.rho, sigma = settings.sigma;
    const int nz = settings.nz;
    const double s = std::pow(1 - rho * rho, 0.5);
    const double m = mu / (1 - rho);
    const double sd = sigma / s;
    const double d = sd * lambda;
    const double lo = m - d;
    const double hi = m + d;
    const double step = (hi - lo) / static_cast<double>(nz - 1);
    for (int i = 0; i < nz; ++i)
        Z[i] = std::exp(static_cast<double>(i) * step + lo);

    const double h = (step * 0.5) / sigma;
    const double a0 = lo - mu;
    for (int i = 0; i < nz; ++i) {
        const double Li = std::log(Z[i]);
        double* row = P + i * nz;
        // The first cell boundary is lo plus half a step, taken from lo itself.
        const double c = ncdf((a0 - rho * Li) / sigma + h);
        row[0] = c;
        row[nz - 1] = 1 - c;
        for (int j = 1; j < nz - 1; ++j) {
            const double y = ((std::log(Z[j]) - mu) - rho * Li) / sigma;
            row[j] = ncdf(y + h) - ncdf((step * (-0.5) / sigma) + y);
            row[nz - 1] = row[nz - 1] - row[j];
        }
    }
}

void ar1(const double& lambda, double* Z, double* P) { ar1(buildSettings, lambda, Z, P); }
