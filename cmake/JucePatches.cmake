# Fixes to JUCE 7.0.5 that Debian's modules still need, each a patch of ours applied at configure
# time to a copy of the file it changes; configuring fails once a patch stops applying.

get_target_property(vardel_juce_modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
find_program(VARDEL_PATCH patch REQUIRED)

# vardel_patch_juce_file(<patches> <module-relative file> <folder>): <folder>/<file> becomes the
# copy of Debian's file with the patches (a list) applied in order.
function(vardel_patch_juce_file patch_files juce_file folder)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patch_files} "${vardel_juce_modules}/${juce_file}")
    get_filename_component(juce_file_folder "${juce_file}" DIRECTORY)
    file(COPY "${vardel_juce_modules}/${juce_file}" DESTINATION "${folder}/${juce_file_folder}")
    foreach(patch_file IN LISTS patch_files)
        execute_process(COMMAND "${VARDEL_PATCH}" --forward --batch --silent -p1 -i "${patch_file}"
                        WORKING_DIRECTORY "${folder}"
                        RESULT_VARIABLE patch_result
                        OUTPUT_VARIABLE patch_output
                        ERROR_VARIABLE patch_output)

        if(NOT patch_result EQUAL 0)
            message(FATAL_ERROR "${patch_file} no longer applies to ${vardel_juce_modules}/${juce_file}:\n${patch_output}")
        endif()
    endforeach()
endfunction()

# JUCE 7.0.5's VST3 wrapper copies each input bus's channel mapping (a std::vector inside) on
# every block. The plug-in gets its own copy of that one header with the copy made a reference,
# ahead of Debian's modules on its include path.
set(vardel_juce_patched "${CMAKE_BINARY_DIR}/juce-patched")
file(REMOVE_RECURSE "${vardel_juce_patched}")
vardel_patch_juce_file("${CMAKE_CURRENT_LIST_DIR}/juce-vst3-input-mapping.patch"
                       "juce_audio_processors/format_types/juce_VST3Common.h" "${vardel_juce_patched}")
target_include_directories(VardelStudio_VST3 BEFORE PRIVATE "${vardel_juce_patched}")

# The wrapper's thread_local flag, first touched by a host's parameter change on the audio
# thread, would have glibc allocate the plug-in's thread-local block there. With the
# initial-exec model the loader puts that block (a few dozen bytes) in the threads' static TLS
# when the plug-in is opened.
target_compile_options(VardelStudio_VST3 PRIVATE -ftls-model=initial-exec)

# vardel_patch_juce_module(<module> <folder> <patches> <module-relative file>): every target
# compiles a copy of Debian's <module>, in <folder> of the build, with that file patched in place
# of the original. Only a changed patch rewrites the patched file, so configuring again rebuilds
# nothing.
function(vardel_patch_juce_module module folder patch_files juce_file)
    set(module_copy "${CMAKE_BINARY_DIR}/${folder}")
    set(staging "${CMAKE_BINARY_DIR}/juce-patch-staging")
    get_filename_component(juce_file_name "${juce_file}" NAME)
    file(COPY "${vardel_juce_modules}/${module}" DESTINATION "${module_copy}" PATTERN "${juce_file_name}" EXCLUDE)
    file(REMOVE_RECURSE "${staging}")
    vardel_patch_juce_file("${patch_files}" "${juce_file}" "${staging}")
    file(COPY_FILE "${staging}/${juce_file}" "${module_copy}/${juce_file}" ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE "${staging}")

    set(unit "${module_copy}/${module}/${module}.cpp")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "${unit}")
    set_source_files_properties("${unit}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# JUCE 7.0.5's Linux web view: its reader thread polls the GTK child's pipe with a zero time-out
# (a core per view), reads an ended pipe for ever, and a view deleted while one of its commands
# waits for the message thread deadlocks; a child slow to quit makes the message thread loop
# for ever, and one that hangs before it sends its window blocks it for ever. Its page process is
# the page program (cmake/PageProgram.cmake) started beside the running binary, not a fork of the
# host, and GTK and WebKit are opened by their sonames there only.
vardel_patch_juce_module(juce_gui_extra juce-patched-gui-extra
                         "${CMAKE_CURRENT_LIST_DIR}/juce-linux-webview-threads.patch;${CMAKE_CURRENT_LIST_DIR}/juce-linux-webview-page-program.patch"
                         "juce_gui_extra/native/juce_linux_X11_WebBrowserComponent.cpp")

# JUCE 7.0.5's MP3 decoder: intensity stereo of a long block whose last non-zero band is the
# last one ran past the granule's 576 values.
vardel_patch_juce_module(juce_audio_formats juce-patched-audio-formats "${CMAKE_CURRENT_LIST_DIR}/juce-mp3-intensity-stereo.patch"
                         "juce_audio_formats/codecs/juce_MP3AudioFormat.cpp")
