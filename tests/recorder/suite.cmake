# The senders and the local scripting service they are tested against (gRPC, as the program links).
if(NOT TARGET vardel_hostsend_test_support)
    find_package(nlohmann_json REQUIRED)
    add_library(vardel_hostsend_test_support STATIC "${CMAKE_CURRENT_SOURCE_DIR}/support/hostsend/FakePtslServer.cpp")
    target_include_directories(vardel_hostsend_test_support PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    # The senders' library linked whole, as the program links it: its factory installs itself.
    target_link_libraries(vardel_hostsend_test_support PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,vardel_hostsend>" nlohmann_json::nlohmann_json)
    target_compile_options(vardel_hostsend_test_support PRIVATE ${VARDEL_WARNING_FLAGS})
endif()
target_link_libraries(${target} PRIVATE vardel_hostsend_test_support)
