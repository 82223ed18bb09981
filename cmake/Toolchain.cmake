# Compiler launcher, linker and sanitizer set-up shared by every target.

find_program(VARDEL_CCACHE ccache)
if(VARDEL_CCACHE)
    # Sloppiness for JUCE's __DATE__/__TIME__ and the precompiled headers;
    # the base folder lets clones in other folders share one cache.
    set(vardel_launcher
        "${CMAKE_COMMAND}" -E env
        "CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime,locale"
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_NOHASHDIR=1"
        "${VARDEL_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${vardel_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${vardel_launcher})
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" VARDEL_HAS_LLD)
if(VARDEL_HAS_LLD)
    add_link_options("-fuse-ld=lld")
endif()

# Debug executables carry their debug sections compressed: each suite links all of JUCE, and
# uncompressed they fill gigabytes per build folder.
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" VARDEL_HAS_COMPRESSED_DEBUG)
if(VARDEL_HAS_COMPRESSED_DEBUG)
    add_link_options("$<$<CONFIG:Debug>:-Wl,--compress-debug-sections=zlib>")
endif()

# VARDEL_SANITIZE=ON: AddressSanitizer and UndefinedBehaviorSanitizer; =thread: ThreadSanitizer
# (the two cannot share a build).
if(VARDEL_SANITIZE STREQUAL "thread")
    set(vardel_sanitizers "-fsanitize=thread" "-fno-omit-frame-pointer")
    add_compile_options(${vardel_sanitizers})
    add_link_options(${vardel_sanitizers})
elseif(VARDEL_SANITIZE)
    set(vardel_sanitizers "-fsanitize=address,undefined" "-fno-sanitize-recover=undefined"
                          "-fno-omit-frame-pointer")
    add_compile_options(${vardel_sanitizers})
    add_link_options(${vardel_sanitizers})
endif()

# VARDEL_BUILD_FUZZ: every target carries libFuzzer's coverage instrumentation and the address
# and undefined-behaviour checks; only the fuzz targets link libFuzzer's main.
if(VARDEL_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VARDEL_BUILD_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
    endif()
    set(vardel_fuzz_instrumentation "-fsanitize=fuzzer-no-link,address,undefined" "-fno-sanitize-recover=undefined"
                                    "-fno-omit-frame-pointer")
    add_compile_options(${vardel_fuzz_instrumentation})
    add_link_options("-fsanitize=address,undefined")
endif()

find_package(Threads REQUIRED)
add_library(vardel_build_flags INTERFACE)
target_link_libraries(vardel_build_flags INTERFACE Threads::Threads)

# Warnings for our own sources only; JUCE's module sources build with JUCE's defaults.
set(VARDEL_WARNING_FLAGS -Wall -Wextra -Wno-missing-field-initializers)
