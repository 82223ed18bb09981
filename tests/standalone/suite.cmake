# Included by tests/CMakeLists.txt for the standalone suite (${target}): the program's shell,
# which the shared code leaves out, compiled into the suite without the program's entry point.
set(vardel_standalone_test_sources ${VARDEL_STANDALONE_SOURCES})
list(FILTER vardel_standalone_test_sources EXCLUDE REGEX "/StandaloneEntry\\.cpp$")
if(vardel_standalone_test_sources)
    target_sources(${target}_objects PRIVATE ${vardel_standalone_test_sources})
endif()

# The window placement test plays the window manager: it sets a window's frame extents itself.
find_package(X11 REQUIRED)
target_link_libraries(${target}_objects PUBLIC X11::X11)
