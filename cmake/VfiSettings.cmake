# Model and solver settings. Each is a read-only constant defined in
# src/globalvars.cpp; its value is chosen here, at configure time
# (for example -DVFI_NK=4096 -DVFI_MAXTYPE=g). Changing one means rebuilding.
#
# vfi_add_settings(<name> [NK 64] [NZ 2] ...) makes an object library that
# defines the constants with the configured values, overridden by the
# arguments given; test programs use it to link the routines with other settings.
# Settings outside the supported limits stop the build with a message that
# names the setting and its rule.

set(VFI_SETTING_NAMES ETA BETA ALPHA DELTA MU RHO SIGMA BLOCK_SIZE NK NZ TOL MAXTYPE HOWARD MAXSTEPS)

set(VFI_ETA        "2.0"   CACHE STRING "eta: curvature of utility (relative risk aversion), not 1")
set(VFI_BETA       "0.984" CACHE STRING "beta: discount factor")
set(VFI_ALPHA      "0.35"  CACHE STRING "alpha: capital share")
set(VFI_DELTA      "0.01"  CACHE STRING "delta: depreciation rate")
set(VFI_MU         "0.0"   CACHE STRING "mu: constant of the log-productivity process")
set(VFI_RHO        "0.95"  CACHE STRING "rho: autocorrelation of log productivity")
set(VFI_SIGMA      "0.005" CACHE STRING "sigma: standard deviation of the productivity innovation")
set(VFI_BLOCK_SIZE "4"     CACHE STRING "block_size: capital points per thread block of the device solver")
set(VFI_NK         "2048"  CACHE STRING "nk: number of capital grid points")
set(VFI_NZ         "4"     CACHE STRING "nz: number of productivity states")
set(VFI_TOL        ""      CACHE STRING "tol: convergence tolerance; empty means (1 - beta)*1e-8")
set(VFI_MAXTYPE    "b"     CACHE STRING "maxtype: b (binary search) or g (grid search)")
set(VFI_HOWARD     "1"     CACHE STRING "howard: period of full maximisation once policy evaluation starts")
set(VFI_MAXSTEPS   "100000" CACHE STRING "maxsteps: a solve that has not converged after this many steps fails")

# After policy-evaluation steps the objective over the device step's whole
# bracket need not be single-peaked, and bisection then lands on local maxima:
# the device solve's change need not settle.
if(VFI_HOWARD GREATER 1 AND VFI_MAXTYPE STREQUAL "b")
  message(WARNING "VFI_HOWARD=${VFI_HOWARD} with VFI_MAXTYPE=b: the device solve may cycle "
                  "without converging and then fails at maxsteps (${VFI_MAXSTEPS}); "
                  "VFI_MAXTYPE=g or VFI_HOWARD=1 avoid this")
endif()

# UNCHECKED lets a test fixture build settings outside the supported limits.
function(vfi_add_settings name)
  cmake_parse_arguments(ARG "UNCHECKED" "${VFI_SETTING_NAMES}" "" ${ARGN})
  set(defs "")
  foreach(s IN LISTS VFI_SETTING_NAMES)
    if(DEFINED ARG_${s})
      set(value "${ARG_${s}}")
    else()
      set(value "${VFI_${s}}")
    endif()
    if(NOT value STREQUAL "")
      list(APPEND defs "VFI_${s}=${value}")
    endif()
  endforeach()
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/src/globalvars.cpp)
  if(ARG_UNCHECKED)
    list(APPEND defs VFI_UNCHECKED_SETTINGS)
  endif()
  target_compile_definitions(${name} PRIVATE ${defs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
