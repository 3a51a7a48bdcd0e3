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
#ifndef VFI_MAXSTEPS
#define VFI_MAXSTEPS 100000
#endif

#define VFI_STRINGIFY_(x) #x
#define VFI_STRINGIFY(x) VFI_STRINGIFY_(x)

namespace {
constexpr double etaValue = VFI_ETA;
constexpr int blockSizeValue = VFI_BLOCK_SIZE;
constexpr int nkValue = VFI_NK;
constexpr int nzValue = VFI_NZ;
#ifdef VFI_TOL
constexpr double tolValue = VFI_TOL;
#else
// Evaluated in double arithmetic: 1.6000000000000015e-10 with the default
// beta, not the literal 1.6e-10.
constexpr double tolValue = (1.0 - VFI_BETA) * 1e-8;
#endif
constexpr char maxtypeValue = VFI_STRINGIFY(VFI_MAXTYPE)[0];
constexpr int howardValue = VFI_HOWARD;
constexpr int maxstepsValue = VFI_MAXSTEPS;
}  // namespace

// Settings outside these limits write outside arrays, divide by zero or never
// run a step, so they are refused when the program is built. Test fixtures that
// need such a setting on purpose build with VFI_UNCHECKED_SETTINGS.
#ifndef VFI_UNCHECKED_SETTINGS
static_assert(blockSizeValue >= 1, "block_size must be at least 1");
static_assert(nkValue >= 2 && nkValue % blockSizeValue == 0,
              "nk must be at least 2 and a positive multiple of block_size");
static_assert(nzValue >= 1 && nzValue <= 1024,
              "nz must be at least 1 and at most 1024, the device's threads per block");
static_assert(static_cast<long>(blockSizeValue) * nzValue <= 1024,
              "block_size * nz must be at most 1024, the device's threads per block");
static_assert(howardValue >= 1, "howard must be at least 1");
static_assert(maxtypeValue == 'g' || maxtypeValue == 'b', "maxtype must be g or b");
static_assert(etaValue != 1.0, "eta must differ from 1 (utility divides by 1 - eta)");
static_assert(tolValue > 0.0 && tolValue < 1.0, "tol must be positive and below 1");
static_assert(maxstepsValue >= 1, "maxsteps must be at least 1");
#endif

const double eta = etaValue;
const double beta = VFI_BETA;
const double alpha = VFI_ALPHA;
const double delta = VFI_DELTA;
const double mu = VFI_MU;
const double rho = VFI_RHO;
const double sigma = VFI_SIGMA;
const int block_size = blockSizeValue;
const int nk = nkValue;
const int nz = nzValue;
const double tol = tolValue;
const char maxtype = maxtypeValue;
const int howard = howardValue;
const int maxsteps = maxstepsValue;
