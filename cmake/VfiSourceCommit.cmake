# Run at build time: writes OUTPUT, a header with the commit of the source tree
# in SOURCE_DIR (empty outside a git checkout) and whether tracked files differ
# from it. The file is rewritten only when that changes.
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT=<header> -P VfiSourceCommit.cmake
set(commit "")
set(modified false)
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse HEAD
                  OUTPUT_VARIABLE head RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0)
    set(commit "${head}")
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE rc ERROR_QUIET)
    if(NOT rc EQUAL 0 OR NOT changes STREQUAL "")
      set(modified true)
    endif()
  endif()
endif()
file(WRITE "${OUTPUT}.new"
     "#pragma once\n#define VFI_SOURCE_COMMIT \"${commit}\"\n#define VFI_SOURCE_MODIFIED ${modified}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
