# vfi-solution --set against a build configured with those settings:
#   cmake -DREFERENCE=<program> -DPROGRAM=<program> -DSOLVER=host|device
#         -DSETTINGS=<name=value|...> -DSCRATCH=<dir> -P sameBytes.cmake
# REFERENCE was built with the settings, PROGRAM (the configured build) is
# given them with --set; both solve with SOLVER. Passes when the two exit
# alike and write the same CSV to the byte, with the same settings in the
# metadata, and when PROGRAM given --settings with the metadata it wrote
# (and with the same settings as NAME=VALUE lines) writes that CSV again.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" SETTINGS "${SETTINGS}")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")

# solve(<name> <program> args...): <name>.csv and .json in SCRATCH, the exit
# status in <name>_status.
function(solve name program)
  execute_process(COMMAND ${program} --solver ${SOLVER} ${ARGN} -o ${SCRATCH}/${name}.csv
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status MATCHES "^[03]$" OR NOT EXISTS ${SCRATCH}/${name}.csv)
    message(FATAL_ERROR "${program} ${ARGN}: exit status ${status}, no solution written\n${out}${err}")
  endif()
  set(${name}_status ${status} PARENT_SCOPE)
endfunction()

function(expect_same_csv name)
  file(SHA256 ${SCRATCH}/reference.csv expected)
  file(SHA256 ${SCRATCH}/${name}.csv found)
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "${name}.csv differs from the configured build's (--set ${SETTINGS}, ${SOLVER})")
  endif()
  if(NOT ${name}_status EQUAL reference_status)
    message(FATAL_ERROR "${name}: exit status ${${name}_status}, the configured build's ${reference_status}")
  endif()
endfunction()

solve(reference ${REFERENCE})
set(arguments "")
set(lines "# the settings of the run\n")
foreach(assignment IN LISTS SETTINGS)
  list(APPEND arguments --set ${assignment})
  string(APPEND lines "${assignment}  # chosen\n")
endforeach()
solve(chosen ${PROGRAM} ${arguments})
expect_same_csv(chosen)

file(READ ${SCRATCH}/reference.json reference_json)
file(READ ${SCRATCH}/chosen.json chosen_json)
string(JSON expected_settings GET "${reference_json}" settings)
string(JSON chosen_settings GET "${chosen_json}" settings)
string(JSON same EQUAL "${expected_settings}" "${chosen_settings}")
if(NOT same)
  message(FATAL_ERROR "the metadata's settings differ:\n${expected_settings}\n${chosen_settings}")
endif()
foreach(assignment IN LISTS SETTINGS)
  string(REGEX REPLACE "=.*" "" name "${assignment}")
  string(JSON origin GET "${chosen_json}" settings_origin ${name})
  if(NOT origin STREQUAL "run time")
    message(FATAL_ERROR "settings_origin.${name} is \"${origin}\", not \"run time\"")
  endif()
endforeach()

solve(again ${PROGRAM} --settings ${SCRATCH}/chosen.json)
expect_same_csv(again)
file(WRITE ${SCRATCH}/chosen.settings "${lines}")
solve(lines ${PROGRAM} --settings ${SCRATCH}/chosen.settings)
expect_same_csv(lines)
file(REMOVE_RECURSE "${SCRATCH}")
