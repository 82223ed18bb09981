# Included by tests/CMakeLists.txt for the engines suite (${target}): where the stored
# renderings of the render-reference checks live.
target_compile_definitions(${target}_objects PRIVATE "VARDEL_RENDER_REFERENCES=\"${CMAKE_CURRENT_SOURCE_DIR}/engines/references\"")
