# Host identification under Wine: test hosts of our own, each carrying a
# version resource, ask the module's logic (linked statically) who they are
# through the real version API; and the real module, loaded by a host named
# "Adobe Premiere" and by another one, reports hostIsPremiere accordingly.
set(ORVANE_HOSTID_DIR ${CMAKE_CURRENT_BINARY_DIR}/hostid)
file(MAKE_DIRECTORY ${ORVANE_HOSTID_DIR})

# A test host from SOURCES with a version resource (RC, or a VERSIONINFO from
# NAME, VERSION, TABLE, LANGUAGE, CODE_PAGE, FILE_OS), run with ARGS.
function(orvane_hostid_host name)
  cmake_parse_arguments(ARG "NO_RESOURCE" "RC;NAME;VERSION;TABLE;LANGUAGE;CODE_PAGE;FILE_OS"
                        "SOURCES;ARGS;LIBS;DEPENDS" ${ARGN})
  set(resource "")
  if(ARG_RC)
    set(resource ${ARG_RC})
  elseif(NOT ARG_NO_RESOURCE)
    set(HOST_NAME ${ARG_NAME})
    set(HOST_VERSION ${ARG_VERSION})
    set(HOST_TABLE 040904E4)
    set(HOST_LANGUAGE 0x409)
    set(HOST_CODE_PAGE 0x4E4)
    set(HOST_FILE_OS 0x40004)
    foreach(field TABLE LANGUAGE CODE_PAGE FILE_OS)
      if(ARG_${field})
        set(HOST_${field} ${ARG_${field}})
      endif()
    endforeach()
    set(resource ${ORVANE_HOSTID_DIR}/${name}.rc)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/hostid_host.rc.in ${resource} @ONLY)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${resource})
  target_link_options(${name} PRIVATE ${ORVANE_STATIC_LINK})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  add_test(NAME wine.${name} COMMAND ${ORVANE_WINE_RUN} $<TARGET_FILE:${name}> ${ARG_ARGS})
  set_tests_properties(wine.${name} PROPERTIES
    ENVIRONMENT "ORVANE_DIST=${ORVANE_DIST_DIR};ORVANE_SOURCE=${CMAKE_CURRENT_SOURCE_DIR}"
    TIMEOUT 600)
endfunction()

set(probe ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/hostid_probe.cpp)
orvane_hostid_host(hostid_premiere51 SOURCES ${probe} LIBS orvane_core_win32
  NAME "Adobe Premiere" VERSION "5.1" ARGS PrMr=0x0510000C 8BIM=0)
orvane_hostid_host(hostid_premiere552 SOURCES ${probe} LIBS orvane_core_win32
  NAME "Adobe Premiere" VERSION "5.52" ARGS PrMr=0x0552000C)
orvane_hostid_host(hostid_lowercase SOURCES ${probe} LIBS orvane_core_win32
  NAME "adobe premiere" VERSION "5.1" ARGS PrMr=0x0510000C 8BIM=0)
orvane_hostid_host(hostid_premiere_pro SOURCES ${probe} LIBS orvane_core_win32
  NAME "Adobe Premiere Pro" VERSION "5.1" ARGS PrMr=0)
orvane_hostid_host(hostid_pm6 SOURCES ${probe} LIBS orvane_core_win32
  NAME "PM6" VERSION "6.0" ARGS ALD5=0x0600000C ALD6=0x0600000C AD65=0)
# The string table under language 0x1009: found only through the prefix
# \StringFileInfo\100904e4\, with no "0" added.
orvane_hostid_host(hostid_translation1009 SOURCES ${probe} LIBS orvane_core_win32
  NAME "Adobe Premiere" VERSION "5.1" TABLE 100904E4 LANGUAGE 0x1009 CODE_PAGE 0x4E4
  ARGS PrMr=0x0510000C)
orvane_hostid_host(hostid_nt_only SOURCES ${probe} LIBS orvane_core_win32
  NAME "Photoshp" VERSION "5.5" FILE_OS 0x40000 ARGS 8BIM=0x0550000A PrMr=0)
orvane_hostid_host(hostid_no_resource SOURCES ${probe} LIBS orvane_core_win32 NO_RESOURCE
  ARGS PrMr=0 8BIM=0 ALD5=0)

# The raw-search host: a 16-bit layout block with no translation, written by
# the tests' block builder, compiled for the build machine.
find_program(ORVANE_BUILD_CXX NAMES c++ g++ REQUIRED)
set(raw_block ${ORVANE_HOSTID_DIR}/raw_search_block.bin)
set(raw_tool ${ORVANE_HOSTID_DIR}/hostid_make_block)
add_custom_command(OUTPUT ${raw_block}
  COMMAND ${ORVANE_BUILD_CXX} -std=c++17 -I${CMAKE_CURRENT_SOURCE_DIR} -o ${raw_tool}
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/hostid_make_block.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/version_block.cpp
  COMMAND ${raw_tool} ${raw_block}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/hostid_make_block.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/version_block.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/version_block.h
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/hostid_hosts.h
  VERBATIM)
add_custom_target(hostid_raw_block DEPENDS ${raw_block})
file(WRITE ${ORVANE_HOSTID_DIR}/hostid_raw_search.rc "1 16 \"${raw_block}\"\n")
set_source_files_properties(${ORVANE_HOSTID_DIR}/hostid_raw_search.rc PROPERTIES
  OBJECT_DEPENDS ${raw_block})
# "5.10" through the raw search splits at 9: 5, 1, 0.
orvane_hostid_host(hostid_raw_search SOURCES ${probe} LIBS orvane_core_win32
  RC ${ORVANE_HOSTID_DIR}/hostid_raw_search.rc DEPENDS hostid_raw_block ARGS PrMr=0x0510000C 8BIM=0)

# The tests' block builder and reader against the real version API.
set(layout_test ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/hostid_layout_test.cpp
                ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/version_block.cpp)
orvane_hostid_host(hostid_layout_resource_compiler SOURCES ${layout_test} LIBS gtest version
  NAME "Adobe Premiere" VERSION "5.1" ARGS resource-compiler)
orvane_hostid_host(hostid_layout_raw_search SOURCES ${layout_test} LIBS gtest version
  RC ${ORVANE_HOSTID_DIR}/hostid_raw_search.rc DEPENDS hostid_raw_block ARGS raw-search)

# The real module in a host named "Adobe Premiere", and in another host.
set(module_host ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/hostid_module_host.cpp)
orvane_hostid_host(hostid_module_in_premiere SOURCES ${module_host} DEPENDS orvane_module
  NAME "Adobe Premiere" VERSION "5.1" ARGS 1)
orvane_hostid_host(hostid_module_in_photoshp SOURCES ${module_host} DEPENDS orvane_module
  NAME "Photoshp" VERSION "5.5" ARGS 0)
