# The settings' names, defaults and forms, and the checks of a set of values.
#
# This file holds the only default of each setting. The rules on the values
# themselves (ranges, the model's domain, sizes the int indices can hold) are
# the table of src/settingsRules.h, static_asserts in src/globalvars.cpp and
# the run-time check of src/settingsText.cpp, which also reads each form as
# this file does; here each value is checked to be a
# well-formed number or word first, because the compiler would take 2048.5 for
# an int, read 010 as octal and wrap 4294969344 without a word.
#
# Run as a script it checks one set of values the way configuring does, for
# the tests of refused settings:
#   cmake -DVFI_NK=abc [-DVFI_CHECK_COMPILER=c++] -P cmake/VfiSettingsRules.cmake
# Settings not given take their defaults; with VFI_CHECK_COMPILER the values
# that pass are then compiled with src/globalvars.cpp to apply its rules.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Each entry is NAME|default|form|meaning, one line a setting: the cache
# variable VFI_<NAME> is made from it (cmake/VfiSettings.cmake). Forms: real
# (a decimal number), int (a decimal integer that fits an int), word (letters,
# digits, underscores), real-or-empty (empty means (1 - beta)*1e-8, see
# globalvars.cpp).
set(VFI_SETTING_TABLE
  "ETA|2.0|real|eta: curvature of utility (relative risk aversion), not 1"
  "BETA|0.984|real|beta: discount factor"
  "ALPHA|0.35|real|alpha: capital share"
  "DELTA|0.01|real|delta: depreciation rate"
  "MU|0.0|real|mu: constant of the log-productivity process"
  "RHO|0.95|real|rho: autocorrelation of log productivity"
  "SIGMA|0.005|real|sigma: standard deviation of the productivity innovation"
  "BLOCK_SIZE|4|int|block_size: capital points per thread block of the device solver"
  "NK|2048|int|nk: number of capital grid points"
  "NZ|4|int|nz: number of productivity states"
  "TOL||real-or-empty|tol: convergence tolerance, empty means (1 - beta)*1e-8"
  "MAXTYPE|b|word|maxtype: b (binary search) or g (grid search)"
  "HOWARD|1|int|howard: period of full maximisation once policy evaluation starts"
  "MAXSTEPS|100000|int|maxsteps: a solve that has not converged after this many steps fails"
  "DEVICE_SEARCH|full|word|device_search: full (bisect every bracket) or warm (walk from the previous step's choices)"
  "SHOCK_DISCRETISATION|tauchen|word|shock_discretisation: tauchen or rouwenhorst, the Markov chain of log productivity"
  "TAUCHEN_WIDTH|3.0|real|tauchen_width: Tauchen's grid spans this many unconditional sds of log z each side of its mean")

set(VFI_SETTING_NAMES "")
foreach(entry IN LISTS VFI_SETTING_TABLE)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 default)
  list(GET fields 2 form)
  list(GET fields 3 meaning)
  list(APPEND VFI_SETTING_NAMES ${name})
  set(VFI_DEFAULT_${name} "${default}")
  set(VFI_FORM_${name} "${form}")
  set(VFI_MEANING_${name} "${meaning}")
endforeach()

# A decimal literal the compiler reads as the number written: no leading
# zeros on integers (010 would be octal), no suffixes, no hexadecimal.
set(_vfi_int_pattern "^-?(0|[1-9][0-9]*)$")
set(_vfi_real_pattern "^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$")

# Stops with a message naming the setting, its value and the form it must have.
function(vfi_check_setting_form name value)
  set(form "${VFI_FORM_${name}}")
  set(shown "VFI_${name}=\"${value}\"")
  if(form STREQUAL "int")
    if(NOT value MATCHES "${_vfi_int_pattern}")
      message(FATAL_ERROR "${shown} is refused: it must be a decimal integer without leading zeros")
    endif()
    # CMake compares numbers as doubles, exact far beyond these bounds.
    if(value GREATER 2147483647 OR value LESS -2147483648)
      message(FATAL_ERROR "${shown} is refused: it must fit an int (at most 2147483647)")
    endif()
  elseif(form STREQUAL "word")
    if(NOT value MATCHES "^[A-Za-z0-9_]+$")
      message(FATAL_ERROR "${shown} is refused: it must be a word of letters, digits and underscores")
    endif()
  elseif(NOT (form STREQUAL "real-or-empty" AND value STREQUAL ""))
    if(NOT value MATCHES "${_vfi_real_pattern}")
      message(FATAL_ERROR "${shown} is refused: it must be a decimal number such as 0.35 or 1e-8")
    endif()
    # The compiler reads 010 as octal.
    if(value MATCHES "^[-+]?0[0-9]+$")
      message(FATAL_ERROR "${shown} is refused: it must be a decimal number such as 0.35 or 1e-8")
    endif()
    # An integer literal of more digits than a long long holds does not compile.
    if(value MATCHES "^[-+]?[0-9]+$" AND value GREATER 1e18)
      message(FATAL_ERROR "${shown} is refused: write a number this large with an exponent")
    endif()
  endif()
endfunction()

# vfi_settings_definitions(<out> [NAME value ...]): the compile definitions of
# the configured values (VFI_<NAME>), overridden by the pairs given, each
# checked for its form. An empty TOL is left undefined.
function(vfi_settings_definitions out)
  cmake_parse_arguments(ARG "" "${VFI_SETTING_NAMES}" "" ${ARGN})
  set(defs "")
  foreach(name IN LISTS VFI_SETTING_NAMES)
    if(DEFINED ARG_${name} OR "${name}" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
      set(value "${ARG_${name}}")
    else()
      set(value "${VFI_${name}}")
    endif()
    vfi_check_setting_form(${name} "${value}")
    if(NOT value STREQUAL "")
      list(APPEND defs "VFI_${name}=${value}")
    endif()
  endforeach()
  set(${out} "${defs}" PARENT_SCOPE)
endfunction()

# The messages of src/globalvars.cpp's refusals in a compiler's output.
function(vfi_settings_refusals out compiler_output)
  string(REGEX MATCHALL "VFI_[A-Z_]+=[^\n\"]*is refused[^\n\"]*" refusals "${compiler_output}")
  list(REMOVE_DUPLICATES refusals)
  list(JOIN refusals "\n  " text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(name IN LISTS VFI_SETTING_NAMES)
    if(NOT DEFINED VFI_${name})
      set(VFI_${name} "${VFI_DEFAULT_${name}}")
    endif()
  endforeach()
  vfi_settings_definitions(defs)
  if(VFI_CHECK_COMPILER)
    list(TRANSFORM defs PREPEND "-D")
    execute_process(COMMAND ${VFI_CHECK_COMPILER} -std=c++20 -fsyntax-only ${defs}
                            ${CMAKE_CURRENT_LIST_DIR}/../src/globalvars.cpp
                    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed)
      vfi_settings_refusals(refusals "${output}")
      if(refusals STREQUAL "")
        set(refusals "${output}")
      endif()
      message(FATAL_ERROR "settings refused:\n  ${refusals}")
    endif()
  endif()
endif()
