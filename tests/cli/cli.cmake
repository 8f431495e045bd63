# The orvane command end to end: each case of cli_test.sh a test, in a fresh
# private Wine prefix with its own X display (tests/wine/run_in_prefix.sh).
# They need the Windows tree built too: the host program and the module in
# dist/, the probe filters in its probe/ folder.
set(ORVANE_CLI_CASES paths formats failures signals match masked module-codes batch jobs stats
                     dialog prefix histogram faults)
foreach(case IN LISTS ORVANE_CLI_CASES)
  add_test(NAME cli.${case}
           COMMAND ${ORVANE_ROOT}/tests/wine/run_in_prefix.sh ${CMAKE_CURRENT_LIST_DIR}/cli_test.sh ${case})
  set_tests_properties(cli.${case} PROPERTIES
    ENVIRONMENT "ORVANE_DIST=${ORVANE_DIST_DIR};ORVANE_SOURCE=${ORVANE_ROOT};ORVANE_PROBE_DIR=${ORVANE_WIN32_TREE}/probe"
    TIMEOUT 600)
endforeach()
