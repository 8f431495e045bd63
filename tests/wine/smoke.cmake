orvane_wine_test(module_smoke_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/smoke.cpp)
