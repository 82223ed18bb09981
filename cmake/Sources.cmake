# Our sources: every .cpp under src/, but the standalone program's own shell,
# which only the Standalone target compiles, and the page program's.

file(GLOB_RECURSE VARDEL_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/src/*.cpp")
file(GLOB_RECURSE VARDEL_STANDALONE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/src/standalone/*.cpp")
if(VARDEL_STANDALONE_SOURCES)
    list(REMOVE_ITEM VARDEL_SOURCES ${VARDEL_STANDALONE_SOURCES})
endif()
# Kernels built once per instruction set have targets of their own (CMakeLists.txt), and so does
# the page program (cmake/PageProgram.cmake).
list(FILTER VARDEL_SOURCES EXCLUDE REGEX "/src/ml/bert/kernels/|/src/pageprogram/")
# So does the headless module system, which builds without the floors above it.
file(GLOB_RECURSE VARDEL_FRAMEWORK_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/src/framework/*.cpp")
list(REMOVE_ITEM VARDEL_SOURCES ${VARDEL_FRAMEWORK_SOURCES})

set_source_files_properties(${VARDEL_SOURCES} ${VARDEL_STANDALONE_SOURCES} ${VARDEL_FRAMEWORK_SOURCES}
    PROPERTIES COMPILE_OPTIONS "${VARDEL_WARNING_FLAGS}")

# JUCE's module sources are unity files of their own: no precompiled header for them.
file(GLOB vardel_juce_module_sources
    "${JUCE_MODULES_DIR}/*/*.cpp"
    "${JUCE_MODULES_DIR}/*/*.c")
set_source_files_properties(${vardel_juce_module_sources}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

function(vardel_use_precompiled_header target)
    target_precompile_headers(${target} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/src/PrecompiledHeader.h>")
endfunction()

# The filterbank's layout and the segmenters' sums depend on step-by-step float rounding.
set_property(SOURCE "${CMAKE_SOURCE_DIR}/src/analysis/spectral/LogFilterbank.cpp"
                    "${CMAKE_SOURCE_DIR}/src/analysis/segmentation/EnvelopeOnsetSegmentation.cpp"
                    "${CMAKE_SOURCE_DIR}/src/analysis/segmentation/SpectralFluxOnsetDetector.cpp"
             APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)

# JUCE 7.0.5's GIF reader indexes before its code table while it decodes the X11 drag cursor that
# every external drag shows; a sanitized build would stop at the first drag out of the program.
if(VARDEL_SANITIZE AND NOT VARDEL_SANITIZE STREQUAL "thread")
    set_property(SOURCE "${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp"
                 APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=bounds)
endif()
