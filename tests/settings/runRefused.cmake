# A run that vfi-solution must refuse before it solves:
#   cmake -DPROGRAM=<vfi-solution> -DARGS=<a;b;...> -DEXPECT=<regex> -DSCRATCH=<dir> -P runRefused.cmake
# passes when it exits with status 2, says EXPECT on standard error and
# writes no file. ARGS may be separated by '|' instead of ';'.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" ARGS "${ARGS}")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND ${PROGRAM} ${ARGS} -o ${SCRATCH}/refused.csv
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB written "${SCRATCH}/*")
file(REMOVE_RECURSE "${SCRATCH}")
if(NOT status EQUAL 2)
  message(FATAL_ERROR "${ARGS}: exit status ${status}, expected 2\n${err}")
endif()
if(NOT err MATCHES "${EXPECT}")
  message(FATAL_ERROR "${ARGS}: the message\n${err}does not match ${EXPECT}")
endif()
if(written)
  message(FATAL_ERROR "${ARGS}: wrote ${written}")
endif()
