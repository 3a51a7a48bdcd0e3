#pragma once
// Rules on combinations of settings that the model or a search needs, each a
// test and the reason given when it fails. The settings' checks in
// globalvars.cpp state them at build time; a check at run time takes the
// same test and reason from here.
#include <cfloat>

// Bisection relies on a single-peaked objective. Utility c^(1 - eta)/(1 - eta)
// is convex in c for eta < 0, and the objective then need not be.
#define VFI_BISECTION_RULE                                                                           \
    "eta must be at least 0 with maxtype b: utility is convex for eta < 0, so the objective is not " \
    "single-peaked and bisection does not apply (maxtype g is the exhaustive search)"
constexpr bool bisectionApplies(double eta, char maxtype) { return maxtype != 'b' || eta >= 0.0; }

// The productivity levels Z[i] = exp(lo + i*step) of Tauchen's method (ar1,
// host and device) must be finite and strictly increasing. The test is a
// sufficient condition on what ar1 computes, with u the unit roundoff and
// lambda the grid's width in unconditional standard deviations:
// - Range: with d = lambda sigma / sqrt(1 - rho^2) and m = mu/(1 - rho), every
//   grid point lies within |m| + d (plus rounding), so |m| + d <= 700 keeps
//   exp finite and normal. It is tested squared, lambda^2 sigma^2 <=
//   (1 - rho*rho)(700 - |m|)^2, so that no square root is needed.
// - Spacing: sqrt(1 - rho*rho) <= 1, so step = 2d/(nz - 1) is at least
//   g = 2 lambda sigma/(nz - 1); the host ar1's roundings (of d, lo, hi,
//   their difference and quotient, i*step and i*step + lo; the device's fused
//   forms round fewer times) leave the logarithms of neighbouring points at
//   least g (1 - 8192 u) - 8 u (1 + |m|) apart: the errors that scale with d
//   are below 8192 u step for nz <= 1024, the others below 8 u (1 + |m|),
//   with room to spare. exp is within 1 ulp on the
//   host and the device; with 2 ulps allowed, points whose logarithms lie
//   more than 16 u apart stay strictly increasing:
//   g (1 - 8192 u) - 8 u (1 + |m|) > 16 u.
// The margins refuse only grids whose neighbouring levels would differ by a
// few tens of units of rounding or less, which no model means.
#define VFI_PRODUCTIVITY_RANGE_RULE                                                                         \
    "the productivity grid exp(lo + i*step) must be finite: |mu/(1 - rho)| + lambda*sigma/sqrt(1 - rho^2) " \
    "must be at most 700"
constexpr bool productivityGridFinite(double mu, double rho, double sigma, double lambda)
{
    const double m = mu / (1.0 - rho);
    const double absM = m < 0.0 ? -m : m;
    const double width = lambda * sigma;
    return absM < 700.0 && width * width * (1.0 + 1e-9) <= (1.0 - rho * rho) * (700.0 - absM) * (700.0 - absM);
}
#define VFI_PRODUCTIVITY_SPACING_RULE                                                                 \
    "the productivity grid exp(lo + i*step) must be strictly increasing: sigma is too small next to " \
    "mu/(1 - rho) and nz for the grid's points to stay distinct in double arithmetic"
constexpr bool productivityGridDistinct(double mu, double rho, double sigma, int nz, double lambda)
{
    const double u = DBL_EPSILON / 2;
    const double m = mu / (1.0 - rho);
    const double absM = m < 0.0 ? -m : m;
    const double g = 2.0 * lambda * sigma / (nz - 1);
    return g * (1.0 - 8192 * u) - 8 * u * (1.0 + absM) > 16 * u;
}
