# Installs the build into a fresh prefix and runs what it installed from
# there: the programs' and the plot commands' help, and that vfi and
# vfi-solution find their CBLAS library without the build tree.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch dir> -DBUILT_vfi=<build's vfi>
#         -DBUILT_vfi-solution=<build's vfi-solution> -P installTree.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

foreach(program IN ITEMS vfi vfi-solution vfi-analyse vfi-plot-solution vfi-plot-analysis)
  if(NOT EXISTS "${PREFIX}/bin/${program}")
    message(FATAL_ERROR "not installed: bin/${program}")
  endif()
endforeach()

# The installed programs load the same BLAS library as the build's copies,
# not whichever one the system's alternatives point at.
function(blas_libraries program out)
  execute_process(COMMAND ldd "${program}" OUTPUT_VARIABLE libraries RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR libraries MATCHES "not found")
    message(FATAL_ERROR "${program} does not load:\n${libraries}")
  endif()
  string(REGEX MATCHALL "[^\n]*blas[^\n]*=> [^ ]+" found "${libraries}")
  string(REGEX REPLACE "[ \t]+" " " found "${found}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
foreach(program IN ITEMS vfi vfi-solution)
  blas_libraries("${BUILT_${program}}" expected)
  blas_libraries("${PREFIX}/bin/${program}" installed)
  if(NOT installed STREQUAL expected OR expected STREQUAL "")
    message(FATAL_ERROR "bin/${program} loads '${installed}', the build's copy '${expected}'")
  endif()
endforeach()

# Each installed command's help, run from the prefix, says what it is.
function(expect_help program pattern)
  execute_process(COMMAND "${PREFIX}/bin/${program}" --help WORKING_DIRECTORY "${PREFIX}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "bin/${program} --help: status ${rc}\n${out}${err}")
  endif()
endfunction()
expect_help(vfi-solution "vfi-solution")
expect_help(vfi-analyse "vfi-analyse")
expect_help(vfi-plot-solution "usage")
expect_help(vfi-plot-analysis "usage")
