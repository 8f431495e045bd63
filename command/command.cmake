# The orvane command's sources as a library, for the command itself
# (command/CMakeLists.txt, the optimised tree build/command) and for its unit
# tests (the sanitized native tree, from cmake/native.cmake).
# ORVANE_ROOT is the repository's top folder.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
# libvips converts with lcms; the command asks lcms first what a profile can do.
pkg_check_modules(LCMS REQUIRED IMPORTED_TARGET lcms2)
# An input's own coding, which libvips' loaders do not say (image_coding.cpp),
# and what its savers leave out or lose (tiff_metadata.cpp, jxl_save.cpp,
# heif_save.cpp).
pkg_check_modules(CODINGS REQUIRED IMPORTED_TARGET libjxl libjxl_threads libtiff-4 libexif libheif)
# An SVG's declared size is measured before libvips reads it (svg_size.h).
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)

# Every folder of the command but its top, which holds main.cpp alone.
set(ORVANE_COMMAND_FOLDERS cli run clip report grade image wine os status)
set(ORVANE_COMMAND_SOURCES "")
foreach(folder IN LISTS ORVANE_COMMAND_FOLDERS)
  file(GLOB folder_sources CONFIGURE_DEPENDS ${ORVANE_ROOT}/command/${folder}/*.cpp)
  list(APPEND ORVANE_COMMAND_SOURCES ${folder_sources})
endforeach()
# The framing is the host's own; the statistics file's layout, for the
# --stats check and the report page's reference, the record's that the
# module links too.
include(${ORVANE_ROOT}/record/record.cmake)
add_library(orvane_command_core STATIC ${ORVANE_COMMAND_SOURCES}
            ${ORVANE_ROOT}/host/protocol.cpp)
target_include_directories(orvane_command_core PUBLIC ${ORVANE_ROOT})
target_compile_options(orvane_command_core PRIVATE -Wall -Wextra -Wshadow -Wconversion
                       -Wno-sign-conversion)
target_link_libraries(orvane_command_core PUBLIC orvane_record PkgConfig::VIPS PkgConfig::LCMS
                      PkgConfig::CODINGS PkgConfig::RSVG pthread)
