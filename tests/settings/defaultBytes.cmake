# The default solution's CSV, to the byte, at the defaults as built and with
# the productivity process's settings given explicitly at their defaults:
#   cmake -DPROGRAM=<vfi-solution> -DSOLVER=host|device -DEXPECTED_MD5=<md5>
#         -DSCRATCH=<dir> -P defaultBytes.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(runs "default" "explicit|--set|shock_discretisation=tauchen|--set|tauchen_width=3")
foreach(run IN LISTS runs)
  string(REPLACE "|" ";" arguments "${run}")
  list(POP_FRONT arguments name)
  execute_process(COMMAND ${PROGRAM} --solver ${SOLVER} ${arguments} -o ${SCRATCH}/${name}.csv
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: exit status ${status}\n${out}${err}")
  endif()
  file(MD5 ${SCRATCH}/${name}.csv found)
  if(NOT found STREQUAL EXPECTED_MD5)
    message(FATAL_ERROR "${name} (${SOLVER}): the CSV's md5 is ${found}, not the default solution's ${EXPECTED_MD5}")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
