# The build stamp's test asks git about the tree the suite was built from.
set_property(SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/constants/BuildStampTests.cpp"
             APPEND PROPERTY COMPILE_DEFINITIONS "VARDEL_TEST_SOURCE_TREE=\"${CMAKE_SOURCE_DIR}\"")
