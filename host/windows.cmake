# The host program: orvane-host.exe in dist/, beside the module. Its logic is
# a library of its own, so the Wine tests drive the same code the program runs.
file(GLOB ORVANE_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER ORVANE_HOST_SOURCES EXCLUDE REGEX "/host_main\\.cpp$")

add_library(orvane_host_core STATIC ${ORVANE_HOST_SOURCES})
target_include_directories(orvane_host_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(orvane_host_core PRIVATE ${ORVANE_WARNINGS} -O2)
target_link_libraries(orvane_host_core PUBLIC kernel32)

# A whole image lies in memory up to four times (the request's pixels, the
# input and output buffers, the pixels before the run); a 32-bit process
# needs the upper half of its address space for that.
add_executable(orvane_host_program ${CMAKE_CURRENT_LIST_DIR}/host_main.cpp)
target_link_libraries(orvane_host_program PRIVATE orvane_host_core)
target_compile_options(orvane_host_program PRIVATE ${ORVANE_WARNINGS} -O2 -municode)
target_link_options(orvane_host_program PRIVATE ${ORVANE_STATIC_LINK} -municode
                    -Wl,--large-address-aware)
set_target_properties(orvane_host_program PROPERTIES
  OUTPUT_NAME orvane-host
  RUNTIME_OUTPUT_DIRECTORY ${ORVANE_DIST_DIR})
add_dependencies(orvane_host_program orvane_module)
