# The host's portable parts as a native library, for the unit tests and the
# fuzzers: the property list reader, the handle and descriptor services, the
# protocol's framing and request queue, the pixel exchange and the record's
# callbacks. The rest of host/ (loading a DLL, the window, the standard
# handles, the program) is Windows' alone.
set(ORVANE_HOST_PORTABLE_SOURCES
  descriptor_suites.cpp
  handle_services.cpp
  module_description.cpp
  pixel_exchange.cpp
  property_list.cpp
  protocol.cpp
  record_callbacks.cpp
  request_queue.cpp
  result_text.cpp)
list(TRANSFORM ORVANE_HOST_PORTABLE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)

find_package(Threads REQUIRED)
add_library(orvane_host_portable STATIC ${ORVANE_HOST_PORTABLE_SOURCES})
target_include_directories(orvane_host_portable PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(orvane_host_portable PRIVATE ${ORVANE_WARNINGS})
target_link_libraries(orvane_host_portable PUBLIC Threads::Threads)
