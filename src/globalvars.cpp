// The settings, with values chosen when the project is configured
// (see cmake/VfiSettings.cmake). This is the only definition of each.
#include "globalvars.h"

#include <limits>

#include "settingsRules.h"
#include "tauchenWidth.h"

// Every value comes from the build (cmake/VfiSettings.cmake holds the
// defaults); a missing one is a build set up by hand.
#if !defined(VFI_ETA) || !defined(VFI_BETA) || !defined(VFI_ALPHA) || !defined(VFI_DELTA) || !defined(VFI_MU) ||    \
    !defined(VFI_RHO) || !defined(VFI_SIGMA) || !defined(VFI_BLOCK_SIZE) || !defined(VFI_NK) || !defined(VFI_NZ) || \
    !defined(VFI_MAXTYPE) || !defined(VFI_HOWARD) || !defined(VFI_MAXSTEPS) || !defined(VFI_DEVICE_SEARCH)
#error "a VFI_* setting is not defined: build with CMake, which defines them all (cmake/VfiSettingsRules.cmake)"
#endif

#define VFI_STRINGIFY_(x) #x
#define VFI_STRINGIFY(x) VFI_STRINGIFY_(x)
// "VFI_NK=2050": a setting as it was given, for the messages below.
#define VFI_SHOWN(setting) #setting "=" VFI_STRINGIFY(setting)

namespace {
constexpr double etaValue = VFI_ETA;
constexpr double betaValue = VFI_BETA;
constexpr double alphaValue = VFI_ALPHA;
constexpr double deltaValue = VFI_DELTA;
constexpr double muValue = VFI_MU;
constexpr double rhoValue = VFI_RHO;
constexpr double sigmaValue = VFI_SIGMA;
constexpr int block_sizeValue = VFI_BLOCK_SIZE;
constexpr int nkValue = VFI_NK;
constexpr int nzValue = VFI_NZ;
#ifdef VFI_TOL
constexpr double tolValue = VFI_TOL;
#else
// Evaluated in double arithmetic: 1.6000000000000015e-10 with the default
// beta, not the literal 1.6e-10.
constexpr double tolValue = (1.0 - VFI_BETA) * 1e-8;
#endif
constexpr const char maxtypeText[] = VFI_STRINGIFY(VFI_MAXTYPE);
constexpr char maxtypeValue = maxtypeText[0];
constexpr int howardValue = VFI_HOWARD;
constexpr int maxstepsValue = VFI_MAXSTEPS;
constexpr const char deviceSearchText[] = VFI_STRINGIFY(VFI_DEVICE_SEARCH);
constexpr const char* device_searchValue = deviceSearchText;

constexpr bool sameText(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr bool finite(double x)
{
    return x >= -std::numeric_limits<double>::max() && x <= std::numeric_limits<double>::max();
}

// Nearer than this to 1, utility's constant term 1/(1 - eta) leaves fewer
// than about six significant digits to its dependence on consumption.
constexpr double etaDistanceFromOne = 1e-10;
}  // namespace

// Settings outside these limits write outside arrays, divide by zero, never
// run a step or solve no model, so they are refused when the program is
// built (and, through the same checks, when the project is configured).
// Test fixtures that need such a setting on purpose build with
// VFI_UNCHECKED_SETTINGS.
#ifndef VFI_UNCHECKED_SETTINGS
static_assert(finite(etaValue) && (etaValue - 1.0 >= etaDistanceFromOne || 1.0 - etaValue >= etaDistanceFromOne),
              VFI_SHOWN(VFI_ETA) " is refused: eta must be finite and differ from 1 by at least 1e-10 "
              "(utility divides by 1 - eta)");
static_assert(betaValue > 0.0 && betaValue < 1.0,
              VFI_SHOWN(VFI_BETA) " is refused: beta must lie strictly between 0 and 1 "
              "(with beta >= 1 the values have no finite limit)");
static_assert(alphaValue > 0.0 && alphaValue < 1.0,
              VFI_SHOWN(VFI_ALPHA) " is refused: alpha must lie strictly between 0 and 1 "
              "(the steady state raises to the power 1/(alpha - 1))");
static_assert(deltaValue >= 0.0 && deltaValue <= 1.0,
              VFI_SHOWN(VFI_DELTA) " is refused: delta must lie between 0 and 1");
static_assert(finite(muValue), VFI_SHOWN(VFI_MU) " is refused: mu must be finite");
// 1 - rho*rho is formed as the discretisation forms it: a rho within rounding
// of 1 in magnitude leaves no positive variance.
static_assert(finite(rhoValue) && 1.0 - rhoValue * rhoValue > 0.0,
              VFI_SHOWN(VFI_RHO) " is refused: rho must lie strictly between -1 and 1, and 1 - rho*rho be positive");
static_assert(finite(sigmaValue) && sigmaValue >= std::numeric_limits<double>::min(),
              VFI_SHOWN(VFI_SIGMA) " is refused: sigma must be positive and finite, at least 2.2250738585072014e-308");
// Given the rules above on nz, mu, rho and sigma, which report their own failures.
constexpr bool productivityRulesApply = nzValue >= 2 && finite(muValue) && 1.0 - rhoValue * rhoValue > 0.0 &&
                                        finite(sigmaValue) && sigmaValue >= std::numeric_limits<double>::min();
static_assert(!productivityRulesApply || productivityGridFinite(muValue, rhoValue, sigmaValue, tauchenWidth),
              VFI_SHOWN(VFI_SIGMA) " is refused: " VFI_PRODUCTIVITY_RANGE_RULE
                                   " (VFI_MU=" VFI_STRINGIFY(VFI_MU) ", VFI_RHO=" VFI_STRINGIFY(VFI_RHO) ")");
static_assert(!productivityRulesApply || productivityGridDistinct(muValue, rhoValue, sigmaValue, nzValue, tauchenWidth),
              VFI_SHOWN(VFI_SIGMA) " is refused: " VFI_PRODUCTIVITY_SPACING_RULE " (VFI_MU=" VFI_STRINGIFY(
                  VFI_MU) ", VFI_RHO=" VFI_STRINGIFY(VFI_RHO) ", VFI_NZ=" VFI_STRINGIFY(VFI_NZ) ")");
static_assert(block_sizeValue >= 1, VFI_SHOWN(VFI_BLOCK_SIZE) " is refused: block_size must be at least 1");
static_assert(nkValue >= 2 && block_sizeValue >= 1 && nkValue % block_sizeValue == 0,
              VFI_SHOWN(VFI_NK) " is refused: nk must be at least 2 and a positive multiple of block_size (VFI_BLOCK_SIZE="
              VFI_STRINGIFY(VFI_BLOCK_SIZE) ")");
static_assert(nzValue >= 2 && nzValue <= 1024,
              VFI_SHOWN(VFI_NZ) " is refused: nz must be at least 2 (the productivity grid's spacing divides by "
              "nz - 1) and at most 1024, the device's threads per block");
static_assert(static_cast<long long>(block_sizeValue) * nzValue <= 1024,
              VFI_SHOWN(VFI_BLOCK_SIZE) " is refused: block_size * nz (VFI_NZ=" VFI_STRINGIFY(
                  VFI_NZ) ") must be at most 1024, the device's threads per block");
// State indices i*nz + j are ints in both solvers and the device kernels.
static_assert(static_cast<long long>(nkValue) * nzValue <= std::numeric_limits<int>::max(),
              VFI_SHOWN(VFI_NK) " is refused: nk * nz (VFI_NZ=" VFI_STRINGIFY(
                  VFI_NZ) ") must be at most 2147483647, the largest int index");
#ifdef VFI_TOL
static_assert(finite(tolValue) && tolValue > 0.0 && tolValue < 1.0,
              VFI_SHOWN(VFI_TOL) " is refused: tol must be positive and below 1");
#endif  // (1 - beta)*1e-8 is, for every beta accepted above
static_assert(sizeof(maxtypeText) == 2 && (maxtypeValue == 'g' || maxtypeValue == 'b'),
              VFI_SHOWN(VFI_MAXTYPE) " is refused: maxtype must be g or b");
static_assert(bisectionApplies(etaValue, maxtypeValue),
              VFI_SHOWN(VFI_ETA) " is refused: " VFI_BISECTION_RULE " (VFI_MAXTYPE=" VFI_STRINGIFY(VFI_MAXTYPE) ")");
static_assert(howardValue >= 1, VFI_SHOWN(VFI_HOWARD) " is refused: howard must be at least 1");
static_assert(maxstepsValue >= 1, VFI_SHOWN(VFI_MAXSTEPS) " is refused: maxsteps must be at least 1");
static_assert(sameText(deviceSearchText, "full") || sameText(deviceSearchText, "warm"),
              VFI_SHOWN(VFI_DEVICE_SEARCH) " is refused: device_search must be full or warm");
#endif

// Each setting is its checked value.
#define VFI_DEFINE_SETTING(type, name, meaning) type const name = name##Value;
VFI_SETTINGS(VFI_DEFINE_SETTING)
#undef VFI_DEFINE_SETTING
