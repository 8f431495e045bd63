# The orvane command end to end: each file tests/cli/BEHAVIOUR_test.sh holds
# the cases of one behaviour, each case (a function case_NAME) the test
# cli.BEHAVIOUR.NAME, in a fresh private Wine prefix with its own X display
# (tests/wine/run_in_prefix.sh); what they share is in lib.sh. A new file or
# a new case in one is a test at the next build, with no list to extend.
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
file(GLOB ORVANE_CLI_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.sh)
foreach(file IN LISTS ORVANE_CLI_FILES)
  get_filename_component(behaviour ${file} NAME)
  string(REGEX REPLACE "_test\\.sh$" "" behaviour ${behaviour})
  # The glob sees a file come or go; a case added to a file is seen here.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} definitions REGEX "^case_")
  if(NOT definitions)
    message(FATAL_ERROR "${file} defines no case_NAME() function")
  endif()
  foreach(definition IN LISTS definitions)
    # A case written otherwise would silently not run.
    if(NOT definition MATCHES "^case_([a-z0-9_]+)\\(\\) {")
      message(FATAL_ERROR "${file}: '${definition}' is not read as a case (write case_NAME() {)")
    endif()
    string(REPLACE "_" "-" case ${CMAKE_MATCH_1})
    add_test(NAME cli.${behaviour}.${case}
             COMMAND ${ORVANE_ROOT}/tests/wine/run_in_prefix.sh ${file} ${case})
    set_tests_properties(cli.${behaviour}.${case} PROPERTIES
      ENVIRONMENT "ORVANE_DIST=${ORVANE_DIST_DIR};ORVANE_COMMAND=${ORVANE_COMMAND_DIR}/orvane;ORVANE_SOURCE=${ORVANE_ROOT};ORVANE_PROBE_DIR=${ORVANE_WIN32_TREE}/probe;ORVANE_ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts;${ORVANE_CLI_SANITIZER_ENV}"
      TIMEOUT 600)
  endforeach()
endforeach()
