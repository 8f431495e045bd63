# The module's resources for the Windows build. The property list and the
# scripting terminology are generated into the build tree from their readable
# description; orvane.rc takes them from there, beside the dialog and strings.
enable_language(RC)

find_program(ORVANE_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ORVANE_PYTHON python3 REQUIRED)

set(ORVANE_RESOURCE_DATA_DIR ${CMAKE_BINARY_DIR}/resources)
set(ORVANE_RESOURCE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/make_resource_data.py)
add_custom_command(
  OUTPUT ${ORVANE_RESOURCE_DATA_DIR}/pipl.bin ${ORVANE_RESOURCE_DATA_DIR}/aete.bin
  COMMAND ${ORVANE_PYTHON} ${ORVANE_RESOURCE_GENERATOR} ${ORVANE_RESOURCE_DATA_DIR}
  DEPENDS ${ORVANE_RESOURCE_GENERATOR}
  COMMENT "Generating the property list and the scripting terminology")

set(ORVANE_RESOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/orvane.rc)
set_source_files_properties(${ORVANE_RESOURCE_SCRIPT} PROPERTIES
  INCLUDE_DIRECTORIES ${ORVANE_RESOURCE_DATA_DIR}
  OBJECT_DEPENDS "${ORVANE_RESOURCE_DATA_DIR}/pipl.bin;${ORVANE_RESOURCE_DATA_DIR}/aete.bin")

set(ORVANE_RESOURCE_SOURCES ${ORVANE_RESOURCE_SCRIPT}
    ${ORVANE_RESOURCE_DATA_DIR}/pipl.bin ${ORVANE_RESOURCE_DATA_DIR}/aete.bin)
