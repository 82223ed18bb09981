# The build's own commit and date, for the About page (constants/BuildStamp.cpp). The stamp is
# taken at every build, not only at configure time, so that a rebuild after a commit shows it.
set(vardel_build_stamp_dir "${CMAKE_BINARY_DIR}/generated/build-stamp")
set(vardel_build_stamp_header "${vardel_build_stamp_dir}/VardelBuildStamp.h")
file(MAKE_DIRECTORY "${vardel_build_stamp_dir}")

add_custom_target(vardel_build_stamp
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${vardel_build_stamp_header}
            -P "${CMAKE_SOURCE_DIR}/cmake/write-build-stamp.cmake"
    BYPRODUCTS "${vardel_build_stamp_header}"
    COMMENT "Stamping the build with its commit and date"
    VERBATIM)

set_property(SOURCE "${CMAKE_SOURCE_DIR}/src/constants/BuildStamp.cpp"
             APPEND PROPERTY INCLUDE_DIRECTORIES "${vardel_build_stamp_dir}")
set_property(SOURCE "${CMAKE_SOURCE_DIR}/src/constants/BuildStamp.cpp"
             APPEND PROPERTY OBJECT_DEPENDS "${vardel_build_stamp_header}")
# Its own object, without the precompiled header, so that only it is rebuilt for a new stamp.
set_property(SOURCE "${CMAKE_SOURCE_DIR}/src/constants/BuildStamp.cpp" PROPERTY SKIP_PRECOMPILE_HEADERS ON)
add_dependencies(VardelStudio vardel_build_stamp)
