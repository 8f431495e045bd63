# The orvane command's unit tests, in the sanitized native tree, with a
# native fake host that speaks the protocol.
add_executable(orvane_fake_host ${CMAKE_CURRENT_LIST_DIR}/fake_host.cpp
               ${ORVANE_ROOT}/host/protocol.cpp)
target_include_directories(orvane_fake_host PRIVATE ${ORVANE_ROOT})
target_link_libraries(orvane_fake_host PRIVATE pthread)

# Each test file is named after the room of the command it tests, in the
# command's own folders (run/batch_test.cpp for command/run/batch.cpp); what
# they share is in fixtures.h.
file(GLOB_RECURSE ORVANE_COMMAND_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(orvane_command_tests ${ORVANE_COMMAND_TESTS})
target_link_libraries(orvane_command_tests PRIVATE orvane_command_core GTest::gtest GTest::gtest_main)
target_compile_definitions(orvane_command_tests PRIVATE
                           ORVANE_FAKE_HOST="$<TARGET_FILE:orvane_fake_host>")
add_dependencies(orvane_command_tests orvane_fake_host)
gtest_discover_tests(orvane_command_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX command.
                     PROPERTIES ENVIRONMENT
                     "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
