# JUCE 7.0.5's VST3 wrapper copies each input bus's channel mapping (a std::vector inside) on
# every block. The plug-in gets its own copy of that one header with the copy made a reference,
# ahead of Debian's modules on its include path; configuring fails once the patch stops applying.

get_target_property(vardel_juce_modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
set(vardel_vst3_common "juce_audio_processors/format_types/juce_VST3Common.h")
set(vardel_vst3_patch "${CMAKE_CURRENT_LIST_DIR}/juce-vst3-input-mapping.patch")
set(vardel_juce_patched "${CMAKE_BINARY_DIR}/juce-patched")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${vardel_vst3_patch}" "${vardel_juce_modules}/${vardel_vst3_common}")

find_program(VARDEL_PATCH patch REQUIRED)
file(REMOVE_RECURSE "${vardel_juce_patched}")
file(COPY "${vardel_juce_modules}/${vardel_vst3_common}"
     DESTINATION "${vardel_juce_patched}/juce_audio_processors/format_types")
execute_process(COMMAND "${VARDEL_PATCH}" --forward --batch --silent -p1 -i "${vardel_vst3_patch}"
                WORKING_DIRECTORY "${vardel_juce_patched}"
                RESULT_VARIABLE vardel_patch_result
                OUTPUT_VARIABLE vardel_patch_output
                ERROR_VARIABLE vardel_patch_output)

if(NOT vardel_patch_result EQUAL 0)
    message(FATAL_ERROR "${vardel_vst3_patch} no longer applies to ${vardel_juce_modules}/${vardel_vst3_common}:\n"
                        "${vardel_patch_output}")
endif()

target_include_directories(VardelStudio_VST3 BEFORE PRIVATE "${vardel_juce_patched}")

# The wrapper's thread_local flag, first touched by a host's parameter change on the audio
# thread, would have glibc allocate the plug-in's thread-local block there. With the
# initial-exec model the loader puts that block (a few dozen bytes) in the threads' static TLS
# when the plug-in is opened.
target_compile_options(VardelStudio_VST3 PRIVATE -ftls-model=initial-exec)
