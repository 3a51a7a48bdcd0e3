#pragma once
// The rules a set of settings must keep, in one table that both times expand:
// globalvars.cpp into static_asserts on the build's values, settingsText.cpp
// into the run-time check of settings chosen by name. Both print
// "<setting>=<value> is refused: <rule>", naming at the end the values of the
// other settings a rule depends on.
//
// Settings outside these limits write outside arrays, divide by zero, never
// run a step or solve no model.
#include <cfloat>
#include <limits>

#include "settings.h"

namespace settingsRules {

constexpr bool finite(double x)
{
    return x >= -std::numeric_limits<double>::max() && x <= std::numeric_limits<double>::max();
}

// Nearer than this to 1 (but not 1 itself, log utility), utility's constant
// term 1/(1 - eta) leaves fewer than about six significant digits to its
// dependence on consumption.
constexpr double etaDistanceFromOne = 1e-10;

// Bisection relies on a single-peaked objective. Utility c^(1 - eta)/(1 - eta)
// is convex in c for eta < 0, and the objective then need not be.
#define VFI_BISECTION_RULE                                                                           \
    "eta must be at least 0 with maxtype b: utility is convex for eta < 0, so the objective is not " \
    "single-peaked and bisection does not apply (maxtype g is the exhaustive search)"
constexpr bool bisectionApplies(double eta, MaxType maxtype) { return maxtype != MaxType::binary || eta >= 0.0; }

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

// The productivity grid's rules need the rules on nz, mu, rho and sigma
// alone, which report their own failures.
constexpr bool productivityRulesApply(const Settings& s)
{
    return s.nz >= 2 && finite(s.mu) && 1.0 - s.rho * s.rho > 0.0 && finite(s.sigma) &&
           s.sigma >= std::numeric_limits<double>::min();
}
// Tauchen's grid rules read its width too, which has a rule of its own; at
// Rouwenhorst's grid they give way to its rules below.
constexpr bool tauchenWidthValid(double width) { return finite(width) && width > 0.0; }
constexpr bool tauchenRulesApply(const Settings& s)
{
    return s.shock_discretisation == ShockDiscretisation::tauchen && productivityRulesApply(s) &&
           tauchenWidthValid(s.tauchen_width);
}

// Rouwenhorst's grid is Tauchen's at the width lambda = sqrt(nz - 1), built
// by the same kind of operations (rouwenhorst, host and device; the rounded
// square roots add two roundings to d, well within the margins above), so
// the two rules above hold for it with that width. Both use lambda only
// through lambda^2 = nz - 1 (the spacing's g = 2 lambda sigma/(nz - 1) =
// 2 sigma/lambda, its test squared), so no square root is needed at compile
// time.
#define VFI_ROUWENHORST_RANGE_RULE                                                                         \
    "the productivity grid exp(lo + i*step) must be finite: |mu/(1 - rho)| + sqrt(nz - 1)*sigma/sqrt(1 - " \
    "rho^2) must be at most 700"
constexpr bool rouwenhorstGridFinite(double mu, double rho, double sigma, int nz)
{
    const double m = mu / (1.0 - rho);
    const double absM = m < 0.0 ? -m : m;
    return absM < 700.0 &&
           (nz - 1) * (sigma * sigma) * (1.0 + 1e-9) <= (1.0 - rho * rho) * (700.0 - absM) * (700.0 - absM);
}
#define VFI_ROUWENHORST_SPACING_RULE                                                                  \
    "the productivity grid exp(lo + i*step) must be strictly increasing: sigma is too small next to " \
    "mu/(1 - rho) and nz for the grid's points to stay distinct in double arithmetic"
constexpr bool rouwenhorstGridDistinct(double mu, double rho, double sigma, int nz)
{
    const double u = DBL_EPSILON / 2;
    const double m = mu / (1.0 - rho);
    const double absM = m < 0.0 ? -m : m;
    // 2 sigma (1 - 8192 u) > (16 u + 8 u (1 + |m|)) sqrt(nz - 1), both sides positive.
    const double left = 2.0 * sigma * (1.0 - 8192 * u);
    const double right = (16 * u + 8 * u * (1.0 + absM)) * (1.0 + 1e-9);
    return left * left > right * right * (nz - 1);
}
constexpr bool rouwenhorstRulesApply(const Settings& s)
{
    return s.shock_discretisation == ShockDiscretisation::rouwenhorst && productivityRulesApply(s);
}

}  // namespace settingsRules

// VFI_SETTINGS_RULES(RULE): RULE(name, NAME, holds, rule, others...) for each
// rule, with `holds` an expression on the Settings s, NAME the configure-time
// spelling (VFI_NAME) and others the settings besides name that the rule
// reads, as (name, NAME) pairs, at most five.
#define VFI_SETTINGS_RULES(RULE)                                                                                       \
    RULE(eta, ETA,                                                                                                     \
         settingsRules::finite(s.eta) && (s.eta == 1.0 || s.eta - 1.0 >= settingsRules::etaDistanceFromOne ||          \
                                          1.0 - s.eta >= settingsRules::etaDistanceFromOne),                           \
         "eta must be finite and differ from 1 by at least 1e-10 (utility divides by 1 - eta): for log utility "       \
         "use exactly 1")                                                                                              \
    RULE(beta, BETA, s.beta > 0.0 && s.beta < 1.0,                                                                     \
         "beta must lie strictly between 0 and 1 (with beta >= 1 the values have no finite limit)")                    \
    RULE(alpha, ALPHA, s.alpha > 0.0 && s.alpha < 1.0,                                                                 \
         "alpha must lie strictly between 0 and 1 (the steady state raises to the power 1/(alpha - 1))")               \
    RULE(delta, DELTA, s.delta >= 0.0 && s.delta <= 1.0, "delta must lie between 0 and 1")                             \
    RULE(mu, MU, settingsRules::finite(s.mu), "mu must be finite")                                                     \
    /* 1 - rho*rho as the discretisation forms it: a rho within rounding of 1 in magnitude leaves no variance. */      \
    RULE(rho, RHO, settingsRules::finite(s.rho) && 1.0 - s.rho * s.rho > 0.0,                                          \
         "rho must lie strictly between -1 and 1, and 1 - rho*rho be positive")                                        \
    RULE(sigma, SIGMA, settingsRules::finite(s.sigma) && s.sigma >= std::numeric_limits<double>::min(),                \
         "sigma must be positive and finite, at least 2.2250738585072014e-308")                                        \
    RULE(sigma, SIGMA,                                                                                                 \
         !settingsRules::tauchenRulesApply(s) ||                                                                       \
             settingsRules::productivityGridFinite(s.mu, s.rho, s.sigma, s.tauchen_width),                             \
         VFI_PRODUCTIVITY_RANGE_RULE, (mu, MU), (rho, RHO), (tauchen_width, TAUCHEN_WIDTH),                            \
         (shock_discretisation, SHOCK_DISCRETISATION))                                                                 \
    RULE(sigma, SIGMA,                                                                                                 \
         !settingsRules::tauchenRulesApply(s) ||                                                                       \
             settingsRules::productivityGridDistinct(s.mu, s.rho, s.sigma, s.nz, s.tauchen_width),                     \
         VFI_PRODUCTIVITY_SPACING_RULE, (mu, MU), (rho, RHO), (nz, NZ), (tauchen_width, TAUCHEN_WIDTH),                \
         (shock_discretisation, SHOCK_DISCRETISATION))                                                                 \
    RULE(block_size, BLOCK_SIZE, s.block_size >= 1, "block_size must be at least 1")                                   \
    RULE(nk, NK, s.nk >= 2 && s.block_size >= 1 && s.nk % s.block_size == 0,                                           \
         "nk must be at least 2 and a positive multiple of block_size", (block_size, BLOCK_SIZE))                      \
    RULE(nz, NZ, s.nz >= 2 && s.nz <= 1024,                                                                            \
         "nz must be at least 2 (the productivity grid's spacing divides by nz - 1) and at most 1024, the device's "   \
         "threads per block")                                                                                          \
    RULE(block_size, BLOCK_SIZE, static_cast<long long>(s.block_size) * s.nz <= 1024,                                  \
         "block_size * nz must be at most 1024, the device's threads per block", (nz, NZ))                             \
    /* State indices i*nz + j are ints in both solvers and the device kernels. */                                      \
    RULE(nk, NK, static_cast<long long>(s.nk) * s.nz <= std::numeric_limits<int>::max(),                               \
         "nk * nz must be at most 2147483647, the largest int index", (nz, NZ))                                        \
    RULE(tol, TOL, settingsRules::finite(s.tol) && s.tol > 0.0 && s.tol < 1.0, "tol must be positive and below 1")     \
    RULE(maxtype, MAXTYPE, s.maxtype == MaxType::grid || s.maxtype == MaxType::binary, VFI_MAXTYPE_RULE)               \
    RULE(eta, ETA, settingsRules::bisectionApplies(s.eta, s.maxtype), VFI_BISECTION_RULE, (maxtype, MAXTYPE))          \
    RULE(howard, HOWARD, s.howard >= 1, "howard must be at least 1")                                                   \
    RULE(maxsteps, MAXSTEPS, s.maxsteps >= 1, "maxsteps must be at least 1")                                           \
    RULE(device_search, DEVICE_SEARCH, s.device_search == DeviceSearch::full || s.device_search == DeviceSearch::warm, \
         VFI_DEVICE_SEARCH_RULE)                                                                                       \
    RULE(shock_discretisation, SHOCK_DISCRETISATION,                                                                   \
         s.shock_discretisation == ShockDiscretisation::tauchen ||                                                     \
             s.shock_discretisation == ShockDiscretisation::rouwenhorst,                                               \
         VFI_SHOCK_DISCRETISATION_RULE)                                                                                \
    RULE(tauchen_width, TAUCHEN_WIDTH, settingsRules::tauchenWidthValid(s.tauchen_width),                              \
         "tauchen_width must be positive and finite")                                                                  \
    RULE(shock_discretisation, SHOCK_DISCRETISATION,                                                                   \
         s.shock_discretisation != ShockDiscretisation::rouwenhorst || s.nz >= 2,                                      \
         "rouwenhorst needs nz at least 2 (its chain is built up from two states)", (nz, NZ))                          \
    RULE(sigma, SIGMA,                                                                                                 \
         !settingsRules::rouwenhorstRulesApply(s) || settingsRules::rouwenhorstGridFinite(s.mu, s.rho, s.sigma, s.nz), \
         VFI_ROUWENHORST_RANGE_RULE, (mu, MU), (rho, RHO), (nz, NZ), (shock_discretisation, SHOCK_DISCRETISATION))     \
    RULE(sigma, SIGMA,                                                                                                 \
         !settingsRules::rouwenhorstRulesApply(s) ||                                                                   \
             settingsRules::rouwenhorstGridDistinct(s.mu, s.rho, s.sigma, s.nz),                                       \
         VFI_ROUWENHORST_SPACING_RULE, (mu, MU), (rho, RHO), (nz, NZ), (shock_discretisation, SHOCK_DISCRETISATION))

// VFI_FOR_OTHERS(M, SEP, others...): M applied to each (name, NAME) pair of a
// rule's others, with SEP() between them.
#define VFI_RULE_PICK(_0, _1, _2, _3, _4, _5, N, ...) N
#define VFI_FOR_OTHERS(M, SEP, ...)                                                                    \
    VFI_RULE_PICK(_0 __VA_OPT__(, ) __VA_ARGS__, VFI_FOR_OTHERS_5, VFI_FOR_OTHERS_4, VFI_FOR_OTHERS_3, \
                  VFI_FOR_OTHERS_2, VFI_FOR_OTHERS_1, VFI_FOR_OTHERS_0)                                \
    (M, SEP __VA_OPT__(, ) __VA_ARGS__)
#define VFI_FOR_OTHERS_0(M, SEP)
#define VFI_FOR_OTHERS_1(M, SEP, a) M a
#define VFI_FOR_OTHERS_2(M, SEP, a, b) M a SEP() M b
#define VFI_FOR_OTHERS_3(M, SEP, a, b, c) M a SEP() M b SEP() M c
#define VFI_FOR_OTHERS_4(M, SEP, a, b, c, d) M a SEP() M b SEP() M c SEP() M d
#define VFI_FOR_OTHERS_5(M, SEP, a, b, c, d, e) M a SEP() M b SEP() M c SEP() M d SEP() M e

// The two words' rules: a word that names no maximiser or search is held as
// a value of neither.
#define VFI_MAXTYPE_RULE "maxtype must be g or b"
#define VFI_DEVICE_SEARCH_RULE "device_search must be full or warm"
#define VFI_SHOCK_DISCRETISATION_RULE "shock_discretisation must be tauchen or rouwenhorst"
