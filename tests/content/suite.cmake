# Included by tests/CMakeLists.txt for the content suite (${target}): the factory package the
# build makes, which the factory-content tests load.
add_dependencies(${target} vardel_factory_content)
target_compile_definitions(${target}_objects PRIVATE "VARDEL_FACTORY_CONTENT=\"${VARDEL_FACTORY_CONTENT}\"")
