# The sounds natives send through the real senders to local stand-ins (the Pro Tools scripting
# service, Resolve's script runner). The senders' library is linked plainly, so its factory
# stays out and the editor suite's own editors build no senders.
find_package(nlohmann_json REQUIRED)
target_sources(${target}_objects PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/support/hostsend/FakePtslServer.cpp")
target_link_libraries(${target}_objects PRIVATE vardel_hostsend nlohmann_json::nlohmann_json)
target_link_libraries(${target} PRIVATE vardel_hostsend)
