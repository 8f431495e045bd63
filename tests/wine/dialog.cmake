# The mode dialog and the about box under Wine, driven from a second thread.
# The test saves a picture of the open dialog in test-artifacts/.
orvane_wine_test(dialog_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/dialog_test.cpp)
set_property(TEST wine.dialog_test APPEND PROPERTY ENVIRONMENT
             "ORVANE_ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts")
