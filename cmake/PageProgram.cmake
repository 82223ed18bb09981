# The page program ("Vardel Studio Pages", src/pageprogram/): the process of each editor page on
# Linux, which the patched web view starts beside the running binary instead of forking the host.
# It links the shared code's JUCE (the patched web view's child side) and ships beside the
# plug-in's shared object inside the VST3 bundle, beside the standalone program, and beside the
# test suites, tools and benchmarks, whose real page views start it too.
set(VARDEL_PAGE_PROGRAM_NAME "Vardel Studio Pages")

add_executable(vardel_page_program "${CMAKE_SOURCE_DIR}/src/pageprogram/PageProgramMain.cpp")
set_target_properties(vardel_page_program PROPERTIES OUTPUT_NAME "${VARDEL_PAGE_PROGRAM_NAME}")
target_compile_options(vardel_page_program PRIVATE ${VARDEL_WARNING_FLAGS})
target_compile_definitions(vardel_page_program PRIVATE "VARDEL_PAGE_PROGRAM_NAME=\"${VARDEL_PAGE_PROGRAM_NAME}\"")
target_link_libraries(vardel_page_program PRIVATE VardelStudio)

# The web view's unit knows the page program's name.
set_property(SOURCE "${CMAKE_BINARY_DIR}/juce-patched-gui-extra/juce_gui_extra/juce_gui_extra.cpp"
             APPEND PROPERTY COMPILE_DEFINITIONS "VARDEL_PAGE_PROGRAM_NAME=\"${VARDEL_PAGE_PROGRAM_NAME}\"")

# NEEDS_WEB_BROWSER gives the web view GTK's and WebKit's headers, but would also link both into
# the plug-in, the program and the page program: nothing links them, so a GTK 2 host never gets
# GTK 3 with the plug-in, and the page program opens them by soname and names a missing one.
set_property(TARGET pkgconfig_JUCE_BROWSER_LINUX_DEPS PROPERTY INTERFACE_LINK_LIBRARIES "")
set_property(TARGET pkgconfig_JUCE_BROWSER_LINUX_DEPS PROPERTY INTERFACE_LINK_OPTIONS "")

# The deliverables' folders by their properties: a TARGET_FILE_DIR would make this target wait for them.
set(vardel_page_program_folders "$<GENEX_EVAL:$<TARGET_PROPERTY:VardelStudio_VST3,LIBRARY_OUTPUT_DIRECTORY>>"
                                "$<GENEX_EVAL:$<TARGET_PROPERTY:VardelStudio_Standalone,RUNTIME_OUTPUT_DIRECTORY>>")
if(VARDEL_BUILD_TESTS)
    list(APPEND vardel_page_program_folders "${CMAKE_BINARY_DIR}/tests")
endif()
# The benchmarks that open real page views (the editor's opening and its bare web views).
if(VARDEL_BUILD_BENCH)
    list(APPEND vardel_page_program_folders "${CMAKE_BINARY_DIR}/bench")
endif()

# Copied when either side is linked again: a new page program, or a deliverable made anew.
foreach(folder IN LISTS vardel_page_program_folders)
    add_custom_command(TARGET vardel_page_program POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:vardel_page_program>" "${folder}/"
        VERBATIM)
endforeach()
foreach(deliverable IN ITEMS VardelStudio_VST3 VardelStudio_Standalone)
    add_dependencies(${deliverable} vardel_page_program)
    add_custom_command(TARGET ${deliverable} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:vardel_page_program>" "$<TARGET_FILE_DIR:${deliverable}>/"
        VERBATIM)
endforeach()
