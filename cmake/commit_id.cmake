# Run at every build (cmake -P): writes OUTPUT, a header defining ROLVANE_COMMIT as
# `git describe` of SOURCE_DIR when that folder is a git checkout of its own, and leaving it
# undefined otherwise (a source tarball, or one unpacked inside some other repository). The
# file is rewritten only when the text changes, so an unchanged commit rebuilds nothing.
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE toplevel
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status
    ERROR_QUIET)
  if(status EQUAL 0)
    file(REAL_PATH "${toplevel}" toplevel)
    file(REAL_PATH "${SOURCE_DIR}" source)
    if(toplevel STREQUAL source)
      execute_process(
        COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --tags --always --dirty
        OUTPUT_VARIABLE commit
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status
        ERROR_QUIET)
      if(NOT status EQUAL 0 OR NOT commit MATCHES "^[A-Za-z0-9._+/-]+$")
        set(commit "")
      endif()
    endif()
  endif()
endif()

if(commit)
  set(text "#define ROLVANE_COMMIT \"${commit}\"\n")
else()
  set(text "// Not built from a git checkout: no commit to name.\n")
endif()
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
