# The Debian package, the batch spread by GNU parallel and the batch as a
# Slurm array job on a one-node Slurm started by the test, all checked on
# the built dist/ (the command, the host program and the module), each in a
# private Wine prefix with a display of its own. They need the whole dist/,
# so they run after every tree is built (scripts/test.sh builds all first).
# Included from the native tree; the fuzzing tree, built from the same files,
# does without them.
if(ORVANE_FUZZ)
  return()
endif()
if(NOT DEFINED ORVANE_DIST_DIR)
  set(ORVANE_DIST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/dist)
endif()
set(ORVANE_PACKAGING_ENV "ORVANE_DIST=${ORVANE_DIST_DIR};ORVANE_SOURCE=${CMAKE_CURRENT_SOURCE_DIR}")
set(ORVANE_PACKAGING_RUN ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/run_in_prefix.sh)

add_test(NAME packaging.deb
         COMMAND ${ORVANE_PACKAGING_RUN} ${CMAKE_CURRENT_LIST_DIR}/package_test.sh ${PROJECT_VERSION})
foreach(mode local nodes)
  add_test(NAME packaging.scaling.${mode}
           COMMAND ${ORVANE_PACKAGING_RUN} ${CMAKE_CURRENT_LIST_DIR}/scaling_test.sh ${mode})
endforeach()
add_test(NAME packaging.slurm
         COMMAND ${ORVANE_PACKAGING_RUN} ${CMAKE_CURRENT_LIST_DIR}/slurm_test.sh)
set_tests_properties(packaging.deb packaging.scaling.local packaging.scaling.nodes packaging.slurm
  PROPERTIES ENVIRONMENT "${ORVANE_PACKAGING_ENV}" TIMEOUT 600)
set_tests_properties(packaging.scaling.nodes packaging.slurm PROPERTIES SKIP_RETURN_CODE 77)
