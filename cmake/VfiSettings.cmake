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

# One cache variable a setting, from the table in VfiSettingsRules.cmake.
foreach(_vfi_setting IN LISTS VFI_SETTING_NAMES)
  set(VFI_${_vfi_setting} "${VFI_DEFAULT_${_vfi_setting}}" CACHE STRING "${VFI_MEANING_${_vfi_setting}}")
endforeach()
set_property(CACHE VFI_DEVICE_SEARCH PROPERTY STRINGS full warm)
set_property(CACHE VFI_SHOCK_DISCRETISATION PROPERTY STRINGS tauchen rouwenhorst)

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

# vfi_settings_program(<name> SOURCES a.cpp ... LINK lib ... [SETTINGS NK 64 ... [UNCHECKED]])
# A program linked with one settings object: the configured one (the target
# vfi_settings), or one made from SETTINGS. The tests build their programs at
# other settings with it, and a settings variant (cmake/VfiVariants.cmake) its
# programs.
function(vfi_settings_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;SETTINGS" ${ARGN})
  if(ARG_SETTINGS)
    vfi_add_settings(${name}_settings ${ARG_SETTINGS})
    set(settings ${name}_settings)
  else()
    set(settings vfi_settings)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} ${settings})
endfunction()
