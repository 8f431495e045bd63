# The plug-in's tests: the files that need no GIMP under the sanitizers, and
# the plug-in end to end in the real GIMP (gimp_test.sh), each case in a
# fresh private Wine prefix (tests/wine/run_in_prefix.sh) and GIMP folders
# of its own, headless.
find_package(GTest REQUIRED)
include(GoogleTest)
set(ORVANE_GIMP_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all
                         -fno-omit-frame-pointer -g)
file(GLOB ORVANE_GIMP_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(orvane_gimp_unit_tests ${ORVANE_GIMP_UNIT_TESTS}
               ${ORVANE_ROOT}/gimp/counted_selection.cpp ${ORVANE_ROOT}/gimp/deep_levels.cpp
               ${ORVANE_ROOT}/command/grade/level_tables.cpp ${ORVANE_ROOT}/host/protocol.cpp)
target_include_directories(orvane_gimp_unit_tests PRIVATE ${ORVANE_ROOT})
target_compile_options(orvane_gimp_unit_tests PRIVATE ${ORVANE_GIMP_SANITIZE} ${ORVANE_GIMP_WARNINGS})
target_link_options(orvane_gimp_unit_tests PRIVATE ${ORVANE_GIMP_SANITIZE})
target_link_libraries(orvane_gimp_unit_tests PRIVATE GTest::gtest GTest::gtest_main)
gtest_discover_tests(orvane_gimp_unit_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX gimp.unit.)

set(ORVANE_GIMP_CASES apply selection-hard selection-feathered rgba grey offset deep refused
                      shared-stats dialog)
foreach(case IN LISTS ORVANE_GIMP_CASES)
  add_test(NAME gimp.${case}
           COMMAND ${ORVANE_ROOT}/tests/wine/run_in_prefix.sh ${CMAKE_CURRENT_LIST_DIR}/gimp_test.sh ${case})
  set_tests_properties(gimp.${case} PROPERTIES
    ENVIRONMENT "ORVANE_DIST=${ORVANE_DIST_DIR};ORVANE_SOURCE=${ORVANE_ROOT};ORVANE_ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts"
    TIMEOUT 600)
endforeach()
