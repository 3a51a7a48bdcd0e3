#include <algorithm>
#include <cfloat>
#include <cmath>

#include "solution.h"

// Euler-equation errors in Judd's unit-free form. For a state with consumption
// c = w(k, z) - k', the consumption the Euler equation asks for is
//   c_hat = (beta * E[u'(c'') * (alpha z' k'^(alpha-1) + 1 - delta)])^(-1/eta),
// u'(c) = c^(-eta), where c'' is next period's consumption at (k', z') under the
// same policy; the error is 1 - c_hat/c, a fraction of consumption.
//
// A state enters only when the policy is interior there and at every
// next-period state that has positive probability: at the grid bounds the
// optimum may be a corner, where the Euler equation need not hold.
// Residuals below double rounding are counted as DBL_EPSILON, so that an exact
// zero does not send the mean of the logarithms to minus infinity.
const char* const eulerErrorsUndefined =
    "undefined at eta 0: with linear utility u'(c) is constant, so the Euler equation does not determine "
    "consumption";

EulerErrors eulerErrors(const Settings& settings, const double* K, const double* Z, const double* P, const double* G,
                        double* log10PerState)
{
    const int nk = settings.nk, nz = settings.nz;
    const double eta = settings.eta, beta = settings.beta, alpha = settings.alpha, delta = settings.delta;
    EulerErrors out;
    double sumLog10 = 0.0;
    double cMin = INFINITY;
    if (log10PerState != nullptr)
        std::fill(log10PerState, log10PerState + nk * nz, NAN);
    // c_hat inverts u'(c) = c^(-eta), which at eta 0 is 1 for every c.
    if (eta == 0.0) {
        out.defined = false;
        return out;
    }
    for (int i = 0; i < nk; ++i) {
        for (int j = 0; j < nz; ++j) {
            const int g = static_cast<int>(G[i * nz + j]);
            if (g <= 0 || g >= nk - 1)
                continue;
            const double kNext = K[g];
            const double c = resources(settings, K[i], Z[j]) - kNext;
            if (!(c > 0.0))
                continue;

            double expectation = 0.0;
            bool interior = true;
            for (int jn = 0; jn < nz && interior; ++jn) {
                const double p = P[j * nz + jn];
                if (p == 0.0)
                    continue;
                const int gn = static_cast<int>(G[g * nz + jn]);
                if (gn <= 0 || gn >= nk - 1) {
                    interior = false;
                    break;
                }
                const double cNext = resources(settings, kNext, Z[jn]) - K[gn];
                const double gross = alpha * Z[jn] * std::pow(kNext, alpha - 1.0) + 1.0 - delta;
                expectation += p * std::pow(cNext, -eta) * gross;
            }
            if (!interior)
                continue;

            const double cHat = std::pow(beta * expectation, -1.0 / eta);
            const double residual = std::fabs(1.0 - cHat / c);
            // A NaN residual stays NaN, in the maximum and the mean alike.
            const double lg = std::log10(residual < DBL_EPSILON ? DBL_EPSILON : residual);
            if (out.interior == 0 || lg > out.maxLog10 || (std::isnan(lg) && !std::isnan(out.maxLog10))) {
                out.maxLog10 = lg;
                out.maxCapital = i;
                out.maxProductivity = j;
            }
            if (log10PerState != nullptr)
                log10PerState[i * nz + j] = lg;
            sumLog10 += lg;
            cMin = std::min(cMin, c);
            out.interior += 1;
        }
    }
    if (out.interior > 0) {
        out.meanLog10 = sumLog10 / out.interior;
        out.resolutionLog10 = std::log10((K[nk - 1] - K[0]) / (nk - 1) / cMin);
    }
    return out;
}
