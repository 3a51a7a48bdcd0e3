#pragma once
// The model and solver settings as one value. A solve takes the Settings it
// runs with; the build's own are buildSettings (globalvars.h).
//
// VFI_SETTINGS(X) lists them in order as X(type, name, meaning); the type
// below, the build's values, the written forms and the solution's metadata
// all expand it, so that a new setting is one line here (and one in the table
// of cmake/VfiSettingsRules.cmake, with its rules in settingsRules.h).

// The maximiser of a Bellman step; the value is the letter that names it.
enum class MaxType : char { grid = 'g', binary = 'b' };
// The device solve's bisection: every bracket in full, or walks from the
// previous step's choices.
enum class DeviceSearch : char { full, warm };
// How the AR(1) process of log productivity becomes a finite Markov chain.
enum class ShockDiscretisation : char { tauchen, rouwenhorst };

#define VFI_SETTINGS(X)                                                                                      \
    X(double, eta, "curvature of utility (relative risk aversion)")                                          \
    X(double, beta, "discount factor")                                                                       \
    X(double, alpha, "capital share")                                                                        \
    X(double, delta, "depreciation rate")                                                                    \
    X(double, mu, "constant of the log-productivity process")                                                \
    X(double, rho, "autocorrelation of log productivity")                                                    \
    X(double, sigma, "standard deviation of the productivity innovation")                                    \
    X(int, block_size, "capital points per thread block of the device solver")                               \
    X(int, nk, "capital grid points")                                                                        \
    X(int, nz, "productivity states")                                                                        \
    X(double, tol, "convergence tolerance on the sup-norm change")                                           \
    X(MaxType, maxtype, "'b' binary search, 'g' grid search")                                                \
    X(int, howard, "period of full maximisation under policy evaluation")                                    \
    X(int, maxsteps, "a solver that reaches this many steps gives up")                                       \
    X(DeviceSearch, device_search, "device bisection: full (whole bracket) or warm (from the last choices)") \
    X(ShockDiscretisation, shock_discretisation, "productivity's Markov chain: tauchen or rouwenhorst")      \
    X(double, tauchen_width, "unconditional standard deviations of log z each side of its mean (Tauchen)")

struct Settings {
#define VFI_SETTING_MEMBER(type, name, meaning) type name;
    VFI_SETTINGS(VFI_SETTING_MEMBER)
#undef VFI_SETTING_MEMBER
};

// Each setting's position in the list: settingIndex::nk, ...
namespace settingIndex {
enum : int {
#define VFI_SETTING_INDEX(type, name, meaning) name,
    VFI_SETTINGS(VFI_SETTING_INDEX)
#undef VFI_SETTING_INDEX
        count
};
}  // namespace settingIndex

// The written forms, as the metadata, the messages and the kernels' maxtype
// parameter spell them: 'b' or 'g', "full" or "warm", "tauchen" or
// "rouwenhorst".
constexpr char letterOf(MaxType maxtype) { return static_cast<char>(maxtype); }
constexpr const char* nameOf(DeviceSearch search) { return search == DeviceSearch::warm ? "warm" : "full"; }
constexpr const char* nameOf(ShockDiscretisation method)
{
    return method == ShockDiscretisation::rouwenhorst ? "rouwenhorst" : "tauchen";
}

// The tolerance that follows beta when tol is not chosen itself, in double
// arithmetic: 1.6000000000000015e-10 at beta 0.984, not 1.6e-10.
constexpr double tolOfBeta(double beta) { return (1.0 - beta) * 1e-8; }

// Whether the device solve's maximising steps can start warm: the warm device
// search, by bisection.
constexpr bool searchesWarm(const Settings& settings)
{
    return settings.device_search == DeviceSearch::warm && settings.maxtype == MaxType::binary;
}
