# The Windows build: the module, the host program and the tests under Wine.
set(ORVANE_DIST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/dist CACHE PATH "Where the module and host go")
set(ORVANE_STATIC_LINK -static -static-libgcc -static-libstdc++)

# Resources: resources/windows.cmake defines ORVANE_RESOURCE_SOURCES (the .rc
# and whatever it is generated from).
include(${CMAKE_CURRENT_SOURCE_DIR}/resources/windows.cmake)

# SSE2 arithmetic: IEEE single and double rounding exactly as in the native
# build, not the x87 unit's wider intermediates (every processor that runs a
# current 32-bit Windows has SSE2).
set(ORVANE_FLOAT_FLAGS -msse2 -mfpmath=sse)

# The statistics record, compiled as the module is: its masking rounds as
# the native build's does only with SSE2 arithmetic.
include(${CMAKE_CURRENT_SOURCE_DIR}/record/record.cmake)
target_compile_options(orvane_record PRIVATE -O2 ${ORVANE_FLOAT_FLAGS})

add_library(orvane_module SHARED ${ORVANE_PORTABLE_SOURCES} ${ORVANE_WIN32_SOURCES}
                                 ${ORVANE_RESOURCE_SOURCES})
target_include_directories(orvane_module PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(orvane_module PRIVATE ${ORVANE_WARNINGS} -O2 ${ORVANE_FLOAT_FLAGS})
target_link_options(orvane_module PRIVATE ${ORVANE_STATIC_LINK} -Wl,--kill-at)
target_link_libraries(orvane_module PRIVATE orvane_record kernel32 version)
set_target_properties(orvane_module PROPERTIES
  OUTPUT_NAME Orvane PREFIX "" SUFFIX ".8bf"
  RUNTIME_OUTPUT_DIRECTORY ${ORVANE_DIST_DIR}
  LIBRARY_OUTPUT_DIRECTORY ${ORVANE_DIST_DIR})

# The module's logic as a static library, for Windows test programs that call
# its routines directly (host identification through the real version API,
# for one); the module itself is built from the sources above.
set(ORVANE_CORE_WIN32_SOURCES ${ORVANE_WIN32_SOURCES})
list(FILTER ORVANE_CORE_WIN32_SOURCES EXCLUDE REGEX "dll_main_win32\\.cpp$")
add_library(orvane_core_win32 STATIC ${ORVANE_PORTABLE_SOURCES} ${ORVANE_CORE_WIN32_SOURCES})
target_compile_options(orvane_core_win32 PRIVATE -O2 ${ORVANE_FLOAT_FLAGS})
target_include_directories(orvane_core_win32 PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orvane_core_win32 PUBLIC orvane_record user32 kernel32 version)

# GoogleTest for the test programs that run under Wine.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The wine test runner: every test program runs in a private, fresh Wine
# prefix with its own X display.
set(ORVANE_WINE_RUN ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/run_in_prefix.sh)

# Adds a Wine test program from sources; it runs once, in its own prefix.
function(orvane_wine_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_options(${name} PRIVATE ${ORVANE_STATIC_LINK})
  target_link_libraries(${name} PRIVATE gtest gtest_main ${ARG_LIBS})
  add_dependencies(${name} orvane_module)
  add_test(NAME wine.${name}
           COMMAND ${ORVANE_WINE_RUN} $<TARGET_FILE:${name}> ${ARG_ARGS})
  set_tests_properties(wine.${name} PROPERTIES
    ENVIRONMENT "ORVANE_DIST=${ORVANE_DIST_DIR};ORVANE_SOURCE=${CMAKE_CURRENT_SOURCE_DIR}"
    TIMEOUT 600)
endfunction()

# The host program and what it is built from; host/windows.cmake adds them.
include(${CMAKE_CURRENT_SOURCE_DIR}/host/windows.cmake)

# Each area registers its Wine tests in a file of its own.
file(GLOB ORVANE_WINE_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/*.cmake)
foreach(f IN LISTS ORVANE_WINE_TEST_FILES)
  include(${f})
endforeach()
include(${CMAKE_CURRENT_SOURCE_DIR}/bench/windows.cmake)
