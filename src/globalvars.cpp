// The settings, with values chosen when the project is configured
// (see cmake/VfiSettings.cmake). This is the only definition of each.
#include "globalvars.h"

#ifndef VFI_ETA
#define VFI_ETA 2.0
#endif
#ifndef VFI_BETA
#define VFI_BETA 0.984
#endif
#ifndef VFI_ALPHA
#define VFI_ALPHA 0.35
#endif
#ifndef VFI_DELTA
#define VFI_DELTA 0.01
#endif
#ifndef VFI_MU
#define VFI_MU 0.0
#endif
#ifndef VFI_RHO
#define VFI_RHO 0.95
#endif
#ifndef VFI_SIGMA
#define VFI_SIGMA 0.005
#endif
#ifndef VFI_BLOCK_SIZE
#define VFI_BLOCK_SIZE 4
#endif
#ifndef VFI_NK
#define VFI_NK 2048
#endif
#ifndef VFI_NZ
#define VFI_NZ 4
#endif
#ifndef VFI_MAXTYPE
#define VFI_MAXTYPE b
#endif
#ifndef VFI_HOWARD
#define VFI_HOWARD 1
#endif

#define VFI_STRINGIFY_(x) #x
#define VFI_STRINGIFY(x) VFI_STRINGIFY_(x)

const double eta = VFI_ETA;
const double beta = VFI_BETA;
const double alpha = VFI_ALPHA;
const double delta = VFI_DELTA;
const double mu = VFI_MU;
const double rho = VFI_RHO;
const double sigma = VFI_SIGMA;
const int block_size = VFI_BLOCK_SIZE;
const int nk = VFI_NK;
const int nz = VFI_NZ;
#ifdef VFI_TOL
const double tol = VFI_TOL;
#else
// Evaluated in double arithmetic at compile time: 1.6000000000000015e-10
// with the default beta, not the literal 1.6e-10.
constexpr double tolFromBeta = (1.0 - VFI_BETA) * 1e-8;
const double tol = tolFromBeta;
#endif
const char maxtype = VFI_STRINGIFY(VFI_MAXTYPE)[0];
const int howard = VFI_HOWARD;
