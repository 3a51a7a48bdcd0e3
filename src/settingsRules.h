#pragma once
// The rules a set of settings must keep, in one table that both times expand:
// globalvars.cpp into static_asserts on the build's values, settingsText.cpp
// into the run-time check of settings chosen by name. Both print
// "<setting>=<value> is refused: <rule>", naming at the end the value of the
// other setting a rule depends on.
//
// Settings outside these limits write outside arrays, divide by zero, never
// run a step or solve no model.
#include <limits>

#include "settings.h"

namespace settingsRules {

constexpr bool finite(double x)
{
    return x >= -std::numeric_limits<double>::max() && x <= std::numeric_limits<double>::max();
}

// Nearer than this to 1, utility's constant term 1/(1 - eta) leaves fewer
// than about six significant digits to its dependence on consumption.
constexpr double etaDistanceFromOne = 1e-10;

}  // namespace settingsRules

// VFI_SETTINGS_RULES(RULE, RULE_WITH): RULE(name, NAME, holds, rule) for a
// rule on one setting, RULE_WITH(name, NAME, holds, rule, other, OTHER) for
// one that also reads `other`. `holds` is an expression on the Settings s;
// NAME is the configure-time spelling (VFI_NAME).
#define VFI_SETTINGS_RULES(RULE, RULE_WITH)                                                                            \
    RULE(eta, ETA,                                                                                                     \
         settingsRules::finite(s.eta) &&                                                                               \
             (s.eta - 1.0 >= settingsRules::etaDistanceFromOne || 1.0 - s.eta >= settingsRules::etaDistanceFromOne),   \
         "eta must be finite and differ from 1 by at least 1e-10 (utility divides by 1 - eta)")                        \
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
    RULE(block_size, BLOCK_SIZE, s.block_size >= 1, "block_size must be at least 1")                                   \
    RULE_WITH(nk, NK, s.nk >= 2 && s.block_size >= 1 && s.nk % s.block_size == 0,                                      \
              "nk must be at least 2 and a positive multiple of block_size", block_size, BLOCK_SIZE)                   \
    RULE(nz, NZ, s.nz >= 2 && s.nz <= 1024,                                                                            \
         "nz must be at least 2 (the productivity grid's spacing divides by nz - 1) and at most 1024, the device's "   \
         "threads per block")                                                                                          \
    RULE_WITH(block_size, BLOCK_SIZE, static_cast<long long>(s.block_size) * s.nz <= 1024,                             \
              "block_size * nz must be at most 1024, the device's threads per block", nz, NZ)                          \
    /* State indices i*nz + j are ints in both solvers and the device kernels. */                                      \
    RULE_WITH(nk, NK, static_cast<long long>(s.nk) * s.nz <= std::numeric_limits<int>::max(),                          \
              "nk * nz must be at most 2147483647, the largest int index", nz, NZ)                                     \
    RULE(tol, TOL, settingsRules::finite(s.tol) && s.tol > 0.0 && s.tol < 1.0, "tol must be positive and below 1")     \
    RULE(maxtype, MAXTYPE, s.maxtype == MaxType::grid || s.maxtype == MaxType::binary, VFI_MAXTYPE_RULE)               \
    RULE(howard, HOWARD, s.howard >= 1, "howard must be at least 1")                                                   \
    RULE(maxsteps, MAXSTEPS, s.maxsteps >= 1, "maxsteps must be at least 1")                                           \
    RULE(device_search, DEVICE_SEARCH, s.device_search == DeviceSearch::full || s.device_search == DeviceSearch::warm, \
         VFI_DEVICE_SEARCH_RULE)

// The two words' rules, which their written forms' readers also apply: a
// word that names no maximiser or search has no value of its type.
#define VFI_MAXTYPE_RULE "maxtype must be g or b"
#define VFI_DEVICE_SEARCH_RULE "device_search must be full or warm"
