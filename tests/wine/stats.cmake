# The statistics file the real module writes, against its documentation.
add_test(NAME wine.statistics_format
         COMMAND ${ORVANE_WINE_RUN} ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/statistics_format.sh)
set_tests_properties(wine.statistics_format PROPERTIES
  ENVIRONMENT "ORVANE_DIST=${ORVANE_DIST_DIR};ORVANE_SOURCE=${CMAKE_CURRENT_SOURCE_DIR}"
  TIMEOUT 600)
