# Writes the build stamp header: the source tree's commit ("unknown" outside a git checkout) and
# the date and time of the build. Run at every build; the header is rewritten only when the
# commit or the day changes, so that an ordinary rebuild recompiles and relinks nothing.
# Arguments: -DSOURCE_DIR=<tree> -DOUTPUT=<header>
find_package(Git QUIET)
set(commit "unknown")
if(GIT_EXECUTABLE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
                    OUTPUT_VARIABLE revision RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND revision MATCHES "^[0-9a-f]+$")
        set(commit "${revision}")
    endif()
endif()

# SOURCE_DATE_EPOCH, when set, replaces the clock (reproducible builds).
string(TIMESTAMP day "%b %d %Y")
string(TIMESTAMP time "%H:%M:%S")

if(EXISTS "${OUTPUT}")
    file(STRINGS "${OUTPUT}" previous REGEX "^#define VARDEL_BUILD_(COMMIT|DATE) ")
    if(previous STREQUAL "#define VARDEL_BUILD_COMMIT \"${commit}\";#define VARDEL_BUILD_DATE \"${day}\"")
        return()
    endif()
endif()

file(WRITE "${OUTPUT}.tmp"
    "// Written by cmake/write-build-stamp.cmake at build time.\n"
    "#pragma once\n"
    "#define VARDEL_BUILD_COMMIT \"${commit}\"\n"
    "#define VARDEL_BUILD_DATE \"${day}\"\n"
    "#define VARDEL_BUILD_TIME \"${time}\"\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
