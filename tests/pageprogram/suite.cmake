# Included by tests/CMakeLists.txt for the page program's suite (${target}): the program it starts,
# and the patched web view source whose library names it compares with the program's check.
add_dependencies(${target} vardel_page_program)
target_compile_definitions(${target}_objects PRIVATE
    "VARDEL_PAGE_PROGRAM=\"$<TARGET_FILE:vardel_page_program>\""
    "VARDEL_PATCHED_WEB_VIEW_SOURCE=\"${CMAKE_BINARY_DIR}/juce-patched-gui-extra/juce_gui_extra/native/juce_linux_X11_WebBrowserComponent.cpp\"")
