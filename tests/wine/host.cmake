# The host program under Wine: its core against a probe filter made for the
# purpose (and variants: two it must refuse, one that hands every pixel back
# unchanged, one that waits for the abort test), then against the real
# module, then orvane-host.exe itself through its protocol.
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
orvane_probe_filter(probe_pass_through PROBE_PASS_THROUGH)
orvane_probe_filter(probe_waits PROBE_WAITS)

add_custom_target(orvane_probe_filters)
add_dependencies(orvane_probe_filters probe_filter probe_not_a_filter probe_no_rgb
                 probe_pass_through probe_waits)

# The host program as a video editor names itself (Adobe Premiere 5.1), in
# whose hosts the module runs no pass: for the command's end-to-end tests.
set(HOST_NAME "Adobe Premiere")
set(HOST_VERSION "5.1")
set(HOST_TABLE 040904E4)
set(HOST_LANGUAGE 0x409)
set(HOST_CODE_PAGE 0x4E4)
set(HOST_FILE_OS 0x40004)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/hostid_host.rc.in
               ${CMAKE_CURRENT_BINARY_DIR}/video_editor_host.rc @ONLY)
add_executable(orvane_host_video_editor ${CMAKE_CURRENT_SOURCE_DIR}/host/host_main.cpp
                                        ${CMAKE_CURRENT_BINARY_DIR}/video_editor_host.rc)
target_link_libraries(orvane_host_video_editor PRIVATE orvane_host_core)
target_compile_options(orvane_host_video_editor PRIVATE -municode)
target_link_options(orvane_host_video_editor PRIVATE ${ORVANE_STATIC_LINK} -municode
                    -Wl,--large-address-aware)
set_target_properties(orvane_host_video_editor PROPERTIES
  OUTPUT_NAME orvane-host-video-editor RUNTIME_OUTPUT_DIRECTORY ${ORVANE_PROBE_DIR})
add_dependencies(orvane_probe_filters orvane_host_video_editor)

orvane_wine_test(host_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/host_test.cpp
                 LIBS orvane_host_core)
add_dependencies(host_test orvane_probe_filters)
set_target_properties(host_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVANE_PROBE_DIR})
set_property(TEST wine.host_test APPEND PROPERTY ENVIRONMENT "ORVANE_PROBE_DIR=${ORVANE_PROBE_DIR}")

# The host's core against the real module.
orvane_wine_test(host_module_test
                 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/host_module_test.cpp
                 LIBS orvane_host_core)

# orvane-host.exe through its protocol, as the orvane command drives it.
add_test(NAME wine.host_protocol
         COMMAND ${ORVANE_WINE_RUN} ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/host_protocol_test.sh)
set_tests_properties(wine.host_protocol PROPERTIES
  ENVIRONMENT "ORVANE_DIST=${ORVANE_DIST_DIR};ORVANE_PROBE_DIR=${ORVANE_PROBE_DIR}"
  TIMEOUT 600)
