# The statistics record as a static library of its own, orvane_record: the
# module (both builds) and the orvane command link the one copy of the file's
# layout. Included by cmake/native.cmake, cmake/windows.cmake and
# command/command.cmake, after their compile options; the first makes it.
include_guard(GLOBAL)
get_filename_component(ORVANE_RECORD_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(GLOB ORVANE_RECORD_SOURCES CONFIGURE_DEPENDS ${ORVANE_RECORD_ROOT}/record/*.cpp)
add_library(orvane_record STATIC ${ORVANE_RECORD_SOURCES})
target_include_directories(orvane_record PUBLIC ${ORVANE_RECORD_ROOT})
target_compile_options(orvane_record PRIVATE -Wall -Wextra -Wshadow -Wconversion
                       -Wno-sign-conversion)
