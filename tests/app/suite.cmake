# Included by tests/CMakeLists.txt for the app suite (${target}): the factory package the build
# makes, which the processor's first start registers.
add_dependencies(${target} vardel_factory_content)
target_compile_definitions(${target}_objects PRIVATE "VARDEL_FACTORY_CONTENT=\"${VARDEL_FACTORY_CONTENT}\"")
