# vfi-solution --settings FILE, what it refuses and what --set after it does:
#   cmake -DPROGRAM=<vfi-solution> -DSCRATCH=<dir> -P settingsFile.cmake
# A metadata file edited so that its settings no longer describe it, with a
# name that is no setting or another productivity-grid width, and NAME=VALUE
# files with an unknown name or a refused value: each exits with status 2,
# says why (naming the file and line where the fault is in one), and writes
# nothing.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/out")

execute_process(COMMAND ${PROGRAM} --set nk=64 -o ${SCRATCH}/base.csv RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the base solve failed (${status}):\n${err}")
endif()
file(READ ${SCRATCH}/base.json base)

# refused(<case> <file contents> <expected message> [arguments...])
function(refused case contents expected)
  set(file ${SCRATCH}/${case})
  file(WRITE ${file} "${contents}")
  execute_process(COMMAND ${PROGRAM} --settings ${file} ${ARGN} -o ${SCRATCH}/out/x.csv
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  file(GLOB written "${SCRATCH}/out/*")
  if(NOT status EQUAL 2 OR NOT err MATCHES "${expected}" OR written)
    message(FATAL_ERROR "${case}: exit status ${status}, expected 2 and '${expected}'; wrote '${written}'\n${err}")
  endif()
endfunction()

string(JSON edited SET "${base}" settings nk 128)
refused(edited-nk.json "${edited}" "its other fields disagree with its settings: its grid's k_step")
string(JSON edited SET "${base}" settings beta 0.95)
refused(edited-beta.json "${edited}" "its other fields disagree with its settings: its grid's k_min")
string(JSON edited SET "${base}" settings nz 5)
refused(edited-nz.json "${edited}" "disagree with its settings: its transition_matrix does not have nz = 5 rows")
string(JSON edited SET "${base}" settings etaa 1.5)
refused(unknown.json "${edited}" "'etaa' is not a setting")
string(JSON edited SET "${base}" settings lambda 2.5)
refused(lambda.json "${edited}" "its lambda is 2.5, not its tauchen_width 3")
string(JSON edited SET "${base}" settings shock_discretisation "\"simpson\"")
refused(method.json "${edited}" "shock_discretisation=simpson is refused: shock_discretisation must be tauchen or rouwenhorst")
string(JSON edited SET "${base}" settings tauchen_width 2.5)
refused(width.json "${edited}" "disagree with its settings: its grid's k_min")
string(JSON edited REMOVE "${base}" settings howard)
refused(missing.json "${edited}" "its settings have no howard")
string(JSON edited SET "${base}" settings nk "\"64\"")
refused(text.json "${edited}" "setting nk is \"64\", not a number")
refused(unknown.settings "nk = 64  # a small grid\n\nkappa=1\n" "--settings [^ ]*unknown.settings:3: 'kappa' is not a setting")
refused(refused.settings "# discount\nbeta=1\n" "beta=1 is refused: beta must lie strictly between 0 and 1")
refused(form.settings "nk=64.0\n" "form.settings:1: nk=\"64.0\" is refused: it must be a decimal integer")

# A file written before the width was a setting names it lambda and has no
# shock_discretisation: it reads as Tauchen's at that width.
string(JSON older REMOVE "${base}" settings tauchen_width)
string(JSON older REMOVE "${older}" settings shock_discretisation)
string(JSON older SET "${older}" settings lambda 3.0)
file(WRITE ${SCRATCH}/older.json "${older}")
execute_process(COMMAND ${PROGRAM} --settings ${SCRATCH}/older.json --print-settings
                RESULT_VARIABLE status OUTPUT_VARIABLE printed ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT printed MATCHES "\nshock_discretisation=tauchen  # build\n"
   OR NOT printed MATCHES "\ntauchen_width=3.0  # run time\n")
  message(FATAL_ERROR "an older file (${status}):\n${printed}\n${err}")
endif()
string(JSON older SET "${older}" settings lambda 0)
refused(older-lambda.json "${older}" "tauchen_width=0 is refused: tauchen_width must be positive and finite")

# --set after --settings overrides it; the other settings are the file's.
execute_process(COMMAND ${PROGRAM} --settings ${SCRATCH}/base.json --set eta=1.5 -o ${SCRATCH}/over.csv
                RESULT_VARIABLE status ERROR_VARIABLE err)
file(READ ${SCRATCH}/over.json over)
string(JSON nk GET "${over}" settings nk)
string(JSON eta GET "${over}" settings eta)
if(NOT status EQUAL 0 OR NOT nk EQUAL 64 OR NOT eta EQUAL 1.5)
  message(FATAL_ERROR "--settings then --set: status ${status}, nk ${nk}, eta ${eta}\n${err}")
endif()
# --print-settings writes a --settings file of the same settings, tol still
# following beta, and solves nothing.
execute_process(COMMAND ${PROGRAM} --set beta=0.95 --set nk=64 --print-settings
                RESULT_VARIABLE status OUTPUT_VARIABLE printed)
file(WRITE ${SCRATCH}/printed.settings "${printed}")
execute_process(COMMAND ${PROGRAM} --settings ${SCRATCH}/printed.settings --print-settings
                RESULT_VARIABLE again_status OUTPUT_VARIABLE again)
# Read back, every setting is the file's: the same values, each of the run.
string(REGEX REPLACE "  # [^\n]*" "" printed_values "${printed}")
string(REGEX REPLACE "  # [^\n]*" "" again_values "${again}")
if(NOT status EQUAL 0 OR NOT again_status EQUAL 0 OR NOT printed MATCHES "\nbeta=0.95  # run time\n"
   OR NOT printed MATCHES "\ntol=  # run time: \\(1 - beta\\)\\*1e-8 = 5.0000000000000044e-10\n"
   OR NOT again_values STREQUAL printed_values OR NOT again MATCHES "^eta=2  # run time\n")
  message(FATAL_ERROR "--print-settings (${status}, ${again_status}):\n${printed}\nread back:\n${again}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
