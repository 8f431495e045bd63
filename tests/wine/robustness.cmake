# Hostile hosts, a soak and faults of the file system, against the real module.
orvane_wine_test(hostile_host_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/hostile_host_test.cpp)

add_executable(statistics_probe ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/statistics_probe.cpp)
target_include_directories(statistics_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_options(statistics_probe PRIVATE ${ORVANE_STATIC_LINK})
add_dependencies(statistics_probe orvane_module)
add_test(NAME wine.file_faults
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/file_faults.sh ${ORVANE_WINE_RUN}
                 $<TARGET_FILE:statistics_probe>)
set_tests_properties(wine.file_faults PROPERTIES
  ENVIRONMENT "ORVANE_DIST=${ORVANE_DIST_DIR};ORVANE_SOURCE=${CMAKE_CURRENT_SOURCE_DIR}"
  TIMEOUT 600)

orvane_wine_test(soak_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/soak_test.cpp LIBS psapi)
target_link_options(soak_test PRIVATE -Wl,--large-address-aware)

add_test(NAME wine.template_folder
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/template_folder_test.sh ${ORVANE_WINE_RUN})
