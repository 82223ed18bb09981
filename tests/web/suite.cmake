# Included by tests/CMakeLists.txt for the web suite (${target}): the sign-in links' dispatch of
# the standalone shell, which the shared code leaves out, so that links reach the web client as
# the program hands them over.
target_sources(${target}_objects PRIVATE "${CMAKE_SOURCE_DIR}/src/standalone/SignInLinks.cpp")
