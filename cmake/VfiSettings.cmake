# Model and solver settings. Each is a read-only constant defined in
# src/globalvars.cpp; its value is chosen here, at configure time
# (for example -DVFI_NK=4096 -DVFI_MAXTYPE=g). Changing one means rebuilding.
#
# vfi_add_settings(<name> [NK 64] [NZ 2] ...) makes an object library that
# defines the constants with the configured values, overridden by the
# arguments given; test programs use it to link the routines with other settings.
# Settings outside the supported limits stop the configure step (and, for a
# settings object made here, its build) with a message that names the
# setting, its value and its rule.

include(VfiSettingsRules)

set(VFI_ETA        "${VFI_DEFAULT_ETA}"   CACHE STRING "eta: curvature of utility (relative risk aversion), not 1")
set(VFI_BETA       "${VFI_DEFAULT_BETA}"  CACHE STRING "beta: discount factor")
set(VFI_ALPHA      "${VFI_DEFAULT_ALPHA}" CACHE STRING "alpha: capital share")
set(VFI_DELTA      "${VFI_DEFAULT_DELTA}" CACHE STRING "delta: depreciation rate")
set(VFI_MU         "${VFI_DEFAULT_MU}"    CACHE STRING "mu: constant of the log-productivity process")
set(VFI_RHO        "${VFI_DEFAULT_RHO}"   CACHE STRING "rho: autocorrelation of log productivity")
set(VFI_SIGMA      "${VFI_DEFAULT_SIGMA}" CACHE STRING "sigma: standard deviation of the productivity innovation")
set(VFI_BLOCK_SIZE "${VFI_DEFAULT_BLOCK_SIZE}" CACHE STRING
    "block_size: capital points per thread block of the device solver")
set(VFI_NK         "${VFI_DEFAULT_NK}"    CACHE STRING "nk: number of capital grid points")
set(VFI_NZ         "${VFI_DEFAULT_NZ}"    CACHE STRING "nz: number of productivity states")
set(VFI_TOL        "${VFI_DEFAULT_TOL}"   CACHE STRING "tol: convergence tolerance; empty means (1 - beta)*1e-8")
set(VFI_MAXTYPE    "${VFI_DEFAULT_MAXTYPE}" CACHE STRING "maxtype: b (binary search) or g (grid search)")
set(VFI_HOWARD     "${VFI_DEFAULT_HOWARD}" CACHE STRING
    "howard: period of full maximisation once policy evaluation starts")
set(VFI_MAXSTEPS   "${VFI_DEFAULT_MAXSTEPS}" CACHE STRING
    "maxsteps: a solve that has not converged after this many steps fails")
set(VFI_DEVICE_SEARCH "${VFI_DEFAULT_DEVICE_SEARCH}" CACHE STRING
    "device_search: full (bisect every bracket) or warm (walk from the previous step's choices)")
set_property(CACHE VFI_DEVICE_SEARCH PROPERTY STRINGS full warm)

# The configured values are checked now, form and rules, so that a setting
# outside them stops the configure step rather than the build.
vfi_settings_definitions(_vfi_configured)
list(TRANSFORM _vfi_configured PREPEND "-D" OUTPUT_VARIABLE _vfi_configured_flags)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
try_compile(_vfi_settings_ok ${CMAKE_BINARY_DIR}/settings-check
            SOURCES ${PROJECT_SOURCE_DIR}/src/globalvars.cpp
            COMPILE_DEFINITIONS ${_vfi_configured_flags}
            CXX_STANDARD 20
            OUTPUT_VARIABLE _vfi_settings_output)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
if(NOT _vfi_settings_ok)
  vfi_settings_refusals(_vfi_refusals "${_vfi_settings_output}")
  if(_vfi_refusals STREQUAL "")
    set(_vfi_refusals "${_vfi_settings_output}")
  endif()
  message(FATAL_ERROR "settings refused:\n  ${_vfi_refusals}")
endif()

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
  set(overrides "")
  foreach(s IN LISTS VFI_SETTING_NAMES)
    if(DEFINED ARG_${s})
      list(APPEND overrides ${s} "${ARG_${s}}")
    endif()
  endforeach()
  vfi_settings_definitions(defs ${overrides})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/src/globalvars.cpp)
  if(ARG_UNCHECKED)
    list(APPEND defs VFI_UNCHECKED_SETTINGS)
  endif()
  target_compile_definitions(${name} PRIVATE ${defs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
