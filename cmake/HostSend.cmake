# Sending takes to editing hosts. The senders and their gRPC client live in a library of their
# own that the program and the tests link; the plug-ins build no senders, so the shared code keeps
# only the host table, the senders' interface (HostSender.cpp) and the send control.
find_package(Protobuf REQUIRED)
find_package(gRPC CONFIG REQUIRED)

file(GLOB vardel_hostsend_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/recorder/hostsend/*.cpp")
list(REMOVE_ITEM vardel_hostsend_sources "${CMAKE_SOURCE_DIR}/src/recorder/hostsend/HostSender.cpp"
                                         "${CMAKE_SOURCE_DIR}/src/recorder/hostsend/SendToHostControl.cpp")
list(REMOVE_ITEM VARDEL_SOURCES ${vardel_hostsend_sources})

add_library(vardel_hostsend STATIC ${vardel_hostsend_sources} "${CMAKE_SOURCE_DIR}/src/recorder/hostsend/ptsl.proto")
set(vardel_hostsend_generated "${CMAKE_BINARY_DIR}/generated/hostsend")
file(MAKE_DIRECTORY "${vardel_hostsend_generated}")
# The generated files keep the source tree's path: "src/recorder/hostsend/ptsl.pb.h".
protobuf_generate(TARGET vardel_hostsend LANGUAGE cpp PROTOC_OUT_DIR "${vardel_hostsend_generated}")
target_include_directories(vardel_hostsend PUBLIC "${vardel_hostsend_generated}")
target_link_libraries(vardel_hostsend PUBLIC VardelStudio gRPC::grpc++ protobuf::libprotobuf)

# The program installs the senders' factory, which the library holds (so it is linked whole).
target_link_libraries(VardelStudio_Standalone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vardel_hostsend>")
