#pragma once
// Model and solver settings, defined once in globalvars.cpp and read by name
// in host code. Device code never reads them: kernels take them as parameters.
//
// VFI_SETTINGS(X) lists them in order as X(type, name, meaning); their
// declarations here, their definitions and the solution's metadata all
// expand it, so that a new setting is one line here (and one in the table of
// cmake/VfiSettingsRules.cmake, with its rule in globalvars.cpp).
#define VFI_SETTINGS(X)                                                        \
    X(double, eta, "curvature of utility (relative risk aversion)")            \
    X(double, beta, "discount factor")                                         \
    X(double, alpha, "capital share")                                          \
    X(double, delta, "depreciation rate")                                      \
    X(double, mu, "constant of the log-productivity process")                  \
    X(double, rho, "autocorrelation of log productivity")                      \
    X(double, sigma, "standard deviation of the productivity innovation")      \
    X(int, block_size, "capital points per thread block of the device solver") \
    X(int, nk, "capital grid points")                                          \
    X(int, nz, "productivity states")                                          \
    X(double, tol, "convergence tolerance on the sup-norm change")             \
    X(char, maxtype, "'b' binary search, 'g' grid search")                     \
    X(int, howard, "period of full maximisation under policy evaluation")      \
    X(int, maxsteps, "a solver that reaches this many steps gives up")         \
    X(const char*, device_search, "device bisection: full (whole bracket) or warm (from the last choices)")

#define VFI_DECLARE_SETTING(type, name, meaning) extern type const name;
VFI_SETTINGS(VFI_DECLARE_SETTING)
#undef VFI_DECLARE_SETTING
