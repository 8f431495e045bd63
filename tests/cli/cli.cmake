# The orvane command end to end: each case of cli_test.sh a test, in a fresh
# private Wine prefix with its own X display (tests/wine/run_in_prefix.sh).
# They need the Windows tree built too: the host program and the module in
# dist/, the probe filters in its probe/ folder. The command itself is the
# tree's own (ORVANE_COMMAND_DIR: dist/, or the sanitized tree).
# libvips and GLib keep their type system and caches until exit, so leaks are
# not looked for here (the unit tests look for ours); any other report ends
# the command with a failure.
if(ORVANE_COMMAND_SANITIZE)
  set(ORVANE_CLI_SANITIZER_ENV
      "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endif()
set(ORVANE_CLI_CASES paths formats metadata failures signals match masked module-codes batch jobs stats
                     dialog prefix histogram faults host-deaths series lists clip report naming colour)
foreach(case IN LISTS ORVANE_CLI_CASES)
  add_test(NAME cli.${case}
           COMMAND ${ORVANE_ROOT}/tests/wine/run_in_prefix.sh ${CMAKE_CURRENT_LIST_DIR}/cli_test.sh ${case})
  set_tests_properties(cli.${case} PROPERTIES
    ENVIRONMENT "ORVANE_DIST=${ORVANE_DIST_DIR};ORVANE_COMMAND=${ORVANE_COMMAND_DIR}/orvane;ORVANE_SOURCE=${ORVANE_ROOT};ORVANE_PROBE_DIR=${ORVANE_WIN32_TREE}/probe;ORVANE_ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts;${ORVANE_CLI_SANITIZER_ENV}"
    TIMEOUT 600)
endforeach()
