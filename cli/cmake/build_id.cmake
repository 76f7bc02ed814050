# Writes the header that names the commit the program is built from. Run at
# every build, not at configure time, so a new commit is seen; the header is
# rewritten only when its text changes, so an unchanged commit rebuilds nothing.
# Inputs: SOURCE_DIR, OUTPUT, TARGET.
execute_process(COMMAND git rev-parse --short=9 HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE id OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT id MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
  set(id "000000000")
endif()
set(text "#pragma once\n// Generated at build time: the commit and the target this program is built from.\n#define SORVANE_BUILD_ID \"${id}\"\n#define SORVANE_BUILD_TARGET \"${TARGET}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
