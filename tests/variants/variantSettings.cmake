# A settings variant takes the base build's current settings at every
# configure, and keeps the ones given to it:
#   cmake -DSOURCE=<source> -DSCRATCH=<dir> -DCXX=<compiler> -DC=<compiler> -P variantSettings.cmake
# configures a base and a variant of it (nothing is built), reconfigures the
# base and reruns the variant's configure, as its next build would, and
# checks the settings the variant's cache holds after each step.
cmake_minimum_required(VERSION 3.25)

set(base "${SCRATCH}/base")
set(variant "${SCRATCH}/variant")
file(REMOVE_RECURSE "${SCRATCH}")

function(configure dir)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${dir} ${ARGN}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "configuring ${dir} ${ARGN} failed:\n${output}")
  endif()
endfunction()

# expect(<step> NAME value ...): the variant's cache holds these settings.
function(expect step)
  file(STRINGS "${variant}/CMakeCache.txt" lines REGEX "^VFI_[A-Z_]+:STRING=")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name value)
    set(found "(none)")
    foreach(line IN LISTS lines)
      if(line MATCHES "^VFI_${name}:STRING=(.*)$")
        set(found "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(NOT found STREQUAL value)
      message(FATAL_ERROR "${step}: the variant has VFI_${name}=${found}, expected ${value}")
    endif()
  endwhile()
endfunction()

configure(${base} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C} -DVFI_BUILD_TESTS=OFF -DVFI_BUILD_BENCH=OFF)
configure(${variant} -DVFI_VARIANT_OF=${base} -DVFI_NK=64)
expect("first configure" ETA 2.0 NK 64 HOWARD 1)

configure(${base} -DVFI_ETA=1.5 -DVFI_NK=128)
configure(${variant})
expect("after the base's eta 1.5 and nk 128" ETA 1.5 NK 64 HOWARD 1)

configure(${variant} -DVFI_HOWARD=5)
configure(${base} -DVFI_HOWARD=3 -DVFI_ETA=2.5)
configure(${variant})
expect("after a howard of its own and the base's howard 3, eta 2.5" ETA 2.5 NK 64 HOWARD 5)

configure(${variant} -UVFI_NK)
expect("after -UVFI_NK" ETA 2.5 NK 128 HOWARD 5)

configure(${base} -DVFI_NK=256)
configure(${variant})
expect("after the base's nk 256" ETA 2.5 NK 256 HOWARD 5)
file(REMOVE_RECURSE "${SCRATCH}")
