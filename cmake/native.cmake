# The native build: portable logic, unit tests, benchmarks, fuzzers.
option(ORVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ORVANE_FUZZ "Build the libFuzzer harnesses instead of the unit tests (clang)" OFF)

if(ORVANE_SANITIZE)
  set(ORVANE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
                             -fno-omit-frame-pointer)
  add_compile_options(${ORVANE_SANITIZER_FLAGS})
  add_link_options(${ORVANE_SANITIZER_FLAGS})
endif()
if(ORVANE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/record/record.cmake)
add_library(orvane_core STATIC ${ORVANE_PORTABLE_SOURCES} ${ORVANE_POSIX_SOURCES})
target_include_directories(orvane_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(orvane_core PRIVATE ${ORVANE_WARNINGS})
target_link_libraries(orvane_core PUBLIC orvane_record)

include(${CMAKE_CURRENT_SOURCE_DIR}/host/native.cmake)

if(NOT ORVANE_FUZZ)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB ORVANE_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/*.cpp)
  file(GLOB ORVANE_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  add_executable(orvane_unit_tests ${ORVANE_UNIT_TESTS} ${ORVANE_TEST_SUPPORT})
  target_include_directories(orvane_unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(orvane_unit_tests PRIVATE orvane_core orvane_host_portable GTest::gtest
                                                  GTest::gtest_main)
  gtest_discover_tests(orvane_unit_tests DISCOVERY_TIMEOUT 60)
  # Every include runs down the house that docs/architecture.md draws.
  add_test(NAME structure.includes
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_includes.py
                   ${CMAKE_CURRENT_SOURCE_DIR})
endif()
file(GLOB ORVANE_FUZZ_SUPPORT_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)

# The orvane command's sources, for its unit tests and its fuzzers; the
# command itself builds in its own optimised tree (command/CMakeLists.txt).
set(ORVANE_ROOT ${CMAKE_CURRENT_SOURCE_DIR})
include(${CMAKE_CURRENT_SOURCE_DIR}/command/command.cmake)
if(NOT ORVANE_FUZZ)
  include(${CMAKE_CURRENT_SOURCE_DIR}/tests/command/unit.cmake)
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/bench/native.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/native.cmake)

# The Debian package and the batch over several machines, on the built dist/.
include(${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/packaging.cmake)
