# The VFI_ cache variables the project knows, and the refusal of any other:
# a misspelt -DVFI_ETAA=1.5 would otherwise configure and build the defaults.
#
# Known are the settings (VFI_SETTING_NAMES, cmake/VfiSettingsRules.cmake),
# the names below, and any VFI_ entry the project itself declared during this
# configure (an option() or set(... CACHE ...) that is not listed here yet).
# The names below are those a configure may not declare: options read only
# in some builds, and entries CMake keeps for them. A new option is added here.
#
# Run as a script it judges the names given, the way configuring does, for
# the tests of refused names:
#   cmake -DVFI_CHECK_NAMES=VFI_ETAA[,VFI_NK...] -P cmake/VfiKnownVariables.cmake

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

set(VFI_KNOWN_OPTIONS
  VFI_DEVICE           # layer or cuda (cmake/VfiDevice.cmake)
  VFI_NVCC             # where nvcc was found, for VFI_DEVICE=cuda
  VFI_BLAS             # the CBLAS library (cmake/VfiBlas.cmake)
  VFI_SANITIZE
  VFI_SANITIZE_THREAD
  VFI_BUILD_TESTS
  VFI_BUILD_BENCH
  VFI_MPI              # the device solve split across MPI ranks (cmake/VfiMpi.cmake)
  VFI_PYTHON           # the Python package (python/, cmake/VfiPython.cmake)
  VFI_VARIANT_OF)      # a settings variant's base build (cmake/VfiVariants.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/VfiSettingsRules.cmake)

# Levenshtein distance between two words, case ignored.
function(_vfi_edit_distance a b out)
  string(TOUPPER "${a}" a)
  string(TOUPPER "${b}" b)
  string(LENGTH "${a}" la)
  string(LENGTH "${b}" lb)
  if(la EQUAL 0 OR lb EQUAL 0)
    math(EXPR d "${la} + ${lb}")
    set(${out} ${d} PARENT_SCOPE)
    return()
  endif()
  set(previous "")
  foreach(j RANGE 0 ${lb})
    list(APPEND previous ${j})
  endforeach()
  foreach(i RANGE 1 ${la})
    math(EXPR i1 "${i} - 1")
    string(SUBSTRING "${a}" ${i1} 1 ca)
    set(current ${i})
    foreach(j RANGE 1 ${lb})
      math(EXPR j1 "${j} - 1")
      string(SUBSTRING "${b}" ${j1} 1 cb)
      list(GET previous ${j1} diagonal)
      list(GET previous ${j} above)
      list(GET current ${j1} left)
      if(ca STREQUAL cb)
        set(best ${diagonal})
      else()
        math(EXPR best "${diagonal} + 1")
      endif()
      math(EXPR above "${above} + 1")
      math(EXPR left "${left} + 1")
      if(above LESS best)
        set(best ${above})
      endif()
      if(left LESS best)
        set(best ${left})
      endif()
      list(APPEND current ${best})
    endforeach()
    set(previous ${current})
  endforeach()
  list(GET previous ${lb} d)
  set(${out} ${d} PARENT_SCOPE)
endfunction()

# The known name nearest to `name`; the first of equals in the order known.
function(vfi_nearest_known name known out)
  set(nearest "")
  set(nearestDistance 1000000)
  foreach(candidate IN LISTS known)
    _vfi_edit_distance("${name}" "${candidate}" d)
    if(d LESS nearestDistance)
      set(nearest ${candidate})
      set(nearestDistance ${d})
    endif()
  endforeach()
  set(${out} ${nearest} PARENT_SCOPE)
endfunction()

# The message refusing the unknown among `names`, empty when all are known.
function(vfi_unknown_names_message names known out)
  set(text "")
  foreach(name IN LISTS names)
    if(name IN_LIST known)
      continue()
    endif()
    vfi_nearest_known(${name} "${known}" nearest)
    if(NOT text STREQUAL "")
      string(APPEND text "\n  ")
    endif()
    string(APPEND text "${name} is not a setting or option of vfi: did you mean ${nearest}? "
                       "(cmake -U${name} removes it from the build's cache)")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_vfi_known_names out)
  set(known "")
  foreach(s IN LISTS VFI_SETTING_NAMES)
    list(APPEND known VFI_${s})
  endforeach()
  list(APPEND known ${VFI_KNOWN_OPTIONS})
  set(${out} "${known}" PARENT_SCOPE)
endfunction()

# At the end of the top-level configure: every VFI_ entry of the cache was
# declared by the project, or is known. An entry given with -D and never
# declared is still untyped, or keeps the help text of the command line
# whatever type it was given (INTERNAL too, which the project's own internal
# entries never have). Names are matched in any case: -Dvfi_nk=64 is not
# VFI_NK, and would otherwise be ignored without a word.
function(vfi_refuse_unknown_variables)
  _vfi_known_names(known)
  get_cmake_property(entries CACHE_VARIABLES)
  set(given "")
  foreach(entry IN LISTS entries)
    string(TOUPPER "${entry}" upper)
    if(NOT upper MATCHES "^VFI_")
      continue()
    endif()
    get_property(type CACHE ${entry} PROPERTY TYPE)
    get_property(help CACHE ${entry} PROPERTY HELPSTRING)
    if(type STREQUAL "UNINITIALIZED" OR help STREQUAL "No help, variable specified on the command line.")
      list(APPEND given ${entry})
    elseif(NOT type STREQUAL "INTERNAL")
      list(APPEND known ${entry})
    endif()
  endforeach()
  vfi_unknown_names_message("${given}" "${known}" text)
  if(NOT text STREQUAL "")
    message(FATAL_ERROR "unknown VFI_ variable:\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  _vfi_known_names(known)
  string(REPLACE "," ";" names "${VFI_CHECK_NAMES}")
  vfi_unknown_names_message("${names}" "${known}" text)
  if(NOT text STREQUAL "")
    message(FATAL_ERROR "unknown VFI_ variable:\n  ${text}")
  endif()
else()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vfi_refuse_unknown_variables)
endif()
