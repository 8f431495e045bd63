# The host program under Wine: its core against a probe filter made for the
# purpose (and two variants it must refuse), then against the real module.
set(ORVANE_PROBE_DIR ${CMAKE_BINARY_DIR}/probe)
function(orvane_probe_filter name)
  add_library(${name} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/probe/probe_filter.cpp
                             ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/probe/probe_filter.rc)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE ${ORVANE_STATIC_LINK})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".8bf"
    RUNTIME_OUTPUT_DIRECTORY ${ORVANE_PROBE_DIR} LIBRARY_OUTPUT_DIRECTORY ${ORVANE_PROBE_DIR})
endfunction()
orvane_probe_filter(probe_filter)
orvane_probe_filter(probe_not_a_filter PROBE_KIND=0x38424946L)
orvane_probe_filter(probe_no_rgb PROBE_MODES=0x0040)

orvane_wine_test(host_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/host_test.cpp
                 LIBS orvane_host_core)
add_dependencies(host_test probe_filter probe_not_a_filter probe_no_rgb)
set_target_properties(host_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVANE_PROBE_DIR})
set_property(TEST wine.host_test APPEND PROPERTY ENVIRONMENT "ORVANE_PROBE_DIR=${ORVANE_PROBE_DIR}")
