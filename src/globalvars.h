#pragma once
// Model and solver settings, defined once in globalvars.cpp and read by name
// in host code. Device code never reads them: kernels take them as parameters.

extern const double eta;      // curvature of utility (relative risk aversion)
extern const double beta;     // discount factor
extern const double alpha;    // capital share
extern const double delta;    // depreciation rate
extern const double mu;       // constant of the log-productivity process
extern const double rho;      // autocorrelation of log productivity
extern const double sigma;    // standard deviation of the productivity innovation
extern const int block_size;  // capital points per thread block of the device solver
extern const int nk;          // capital grid points
extern const int nz;          // productivity states
extern const double tol;      // convergence tolerance on the sup-norm change
extern const char maxtype;    // 'b' binary search, 'g' grid search
extern const int howard;      // period of full maximisation under policy evaluation
extern const int maxsteps;    // a solver that reaches this many steps gives up
// How the device solver's maximising steps by bisection search: "full" (the
// whole bracket, every step) or "warm" (from the previous step's choices).
extern const char* const device_search;
