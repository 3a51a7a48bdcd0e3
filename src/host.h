#pragma once
// The host routines of the solver, one per source file in this folder.
// Arrays are plain doubles owned by the caller; state arrays are capital-major
// (element (i, j) at i*nz + j). Each routine takes the Settings it runs with;
// the forms without them run with the build's (globalvars.h).

#include <string>

#include "settings.h"
#include "solveInfo.h"
#include "utility.h"

// Standard normal distribution function by a ten-point Gauss-Legendre rule.
double ncdf(double x);

// Tauchen discretisation of log productivity: Z (nz levels), P (nz*nz, row-major).
void ar1(const Settings& settings, const double& lambda, double* Z, double* P);
void ar1(const double& lambda, double* Z, double* P);

// Rouwenhorst discretisation of log productivity: Z (nz levels), P (nz*nz).
void rouwenhorst(const Settings& settings, double* Z, double* P);

// The productivity process by the settings' shock_discretisation: Tauchen's
// at their tauchen_width, or Rouwenhorst's.
void productivityProcess(const Settings& settings, double* Z, double* P);
void productivityProcess(double* Z, double* P);

// Steady-state capital k*(z) of the deterministic model at productivity z.
double steadyCapital(const Settings& settings, double z);
double steadyCapital(double z);
// The same at other settings than the build's (a written solution's).
double steadyCapitalOf(double z, double capitalShare, double discount, double depreciation);

// Capital grid K (nk points) around the steady states of Z[0] and Z[nz-1].
void kGrid(const Settings& settings, const double* Z, double* K);
void kGrid(const double* Z, double* K);

// Initial value function: one period's utility of steady-state consumption.
void vfInit(const Settings& settings, const double* Z, double* V);
void vfInit(const double* Z, double* V);

// Bisection of x in the increasing grid[0..n-1] (see binary_val.cpp).
int binary_val(const double& x, const int& n, const double* grid);

// Exhaustive and bisection maximisers over the bracket imin .. imin+nc-1.
// The forms with a utility u (utility.h, instantiated for PowerUtility and
// LogUtility) run with it; the others take it from the settings' eta.
template <class Utility>
void grid_max(const Settings& settings, const Utility& u, const int& imin, const int& nc, int& ic, double& vc,
              double& vmax, int& icmax, const double& w, const double* K, const double* EV, double* vslot,
              double* gslot);
template <class Utility>
void binary_max(const Settings& settings, const Utility& u, const int& imin, const int& nc, int& ilo, int& ihi,
                int& imid, int& imid1, double& vlo, double& vhi, double& vtop, const double& w, const double* K,
                const double* EV, double* vslot, double* gslot);
void grid_max(const Settings& settings, const int& imin, const int& nc, int& ic, double& vc, double& vmax, int& icmax,
              const double& w, const double* K, const double* EV, double* vslot, double* gslot);
void binary_max(const Settings& settings, const int& imin, const int& nc, int& ilo, int& ihi, int& imid, int& imid1,
                double& vlo, double& vhi, double& vtop, const double& w, const double* K, const double* EV,
                double* vslot, double* gslot);
void grid_max(const int& imin, const int& nc, int& ic, double& vc, double& vmax, int& icmax, const double& w,
              const double* K, const double* EV, double* vslot, double* gslot);
void binary_max(const int& imin, const int& nc, int& ilo, int& ihi, int& imid, int& imid1, double& vlo, double& vhi,
                double& vtop, const double& w, const double* K, const double* EV, double* vslot, double* gslot);

// One Bellman step over every state; howard true evaluates the policy in G.
void vfStep(const Settings& settings, int& imin, int& imax, int& nc, int& ilo, int& ihi, int& imid, int& imid1,
            double& vc, double& vmax, int& icmax, double& vlo, double& vhi, double& vtop, int& i, int& j, int& ic,
            double& w, const bool& howard, const double* K, const double* Z, const double* P, double* EV,
            const double* V0, double* V, double* G);
void vfStep(int& imin, int& imax, int& nc, int& ilo, int& ihi, int& imid, int& imid1, double& vc, double& vmax,
            int& icmax, double& vlo, double& vhi, double& vtop, int& i, int& j, int& ic, double& w, const bool& howard,
            const double* K, const double* Z, const double* P, double* EV, const double* V0, double* V, double* G);

// Host solver: value function into V, policy (capital index as double) into G.
int vfiCPU(double* V, double* G);
int vfiCPU(double* V, double* G, const Settings& settings, const SolveRequest* request, SolveResult* result);
int vfiCPU(double* V, double* G, const SolveRequest* request, SolveResult* result);  // the build's settings

// Why a solve's result cannot be used: its last change or an entry of its
// value function V (nk*nz entries) is not finite. Empty when both are finite.
std::string nonFiniteSolve(const char* solver, const SolveResult& info, const double* V, int nk, int nz);

// Why a warm device solve that met tol has not converged (its
// fullSearchDisagrees is set) at tolerance tol: the change a full-search step
// still makes.
std::string fullSearchDisagreement(const SolveResult& info, double tol);

// malloc for n doubles that ends the program with a message naming `what` on failure.
double* allocDoubles(long n, const char* what);
