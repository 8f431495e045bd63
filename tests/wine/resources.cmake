# The resources and the export and import tables of the built module, and
# the host program's imports.
orvane_wine_test(resources_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/resources_test.cpp)

find_program(ORVANE_OBJDUMP i686-w64-mingw32-objdump REQUIRED)
add_test(NAME module.exports_and_imports
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/wine/module_pe.sh ${ORVANE_OBJDUMP}
                 $<TARGET_FILE:orvane_module> $<TARGET_FILE:orvane_host_program>)
