# libFuzzer harnesses (clang only): configure a tree of their own with
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -DORVANE_FUZZ=ON -DORVANE_SANITIZE=ON
# ctest runs each harness for ORVANE_FUZZ_SECONDS over its seed corpus in fuzz/corpus/.
if(NOT ORVANE_FUZZ)
  return()
endif()

set(ORVANE_FUZZ_SECONDS 10 CACHE STRING "Seconds each harness runs under ctest")
file(GLOB ORVANE_FUZZERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzzer.cpp)
foreach(src IN LISTS ORVANE_FUZZERS)
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_fuzzer$" "" corpus ${name})
  add_executable(${name} ${src} ${ORVANE_FUZZ_SUPPORT_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE orvane_core orvane_host_portable)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # The command's own parsers, without libvips or a host: their sources alone.
  if(name STREQUAL "command_input_fuzzer")
    foreach(part arguments output_names clip_formats strength paths statistics_store output_files held_entries signals report
                 status_printer)
      target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/command/${part}.cpp)
    endforeach()
  elseif(name STREQUAL "metadata_blobs_fuzzer")
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/command/metadata_blobs.cpp)
  elseif(name STREQUAL "cube_text_fuzzer")
    foreach(part cube_lut level_tables output_files held_entries paths signals report status_printer)
      target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/command/${part}.cpp)
    endforeach()
  elseif(name STREQUAL "report_page_fuzzer")
    # The page and its plots, and the review's thumbnails through libvips.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
    foreach(part report_page report_svg image_review report_folder vips_support
                 output_files held_entries paths signals report status_printer)
      target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/command/${part}.cpp)
    endforeach()
    target_link_libraries(${name} PRIVATE PkgConfig::VIPS)
  endif()
  add_test(NAME fuzz.${corpus}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run_fuzzer.sh $<TARGET_FILE:${name}>
                   ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${corpus} ${ORVANE_FUZZ_SECONDS})
  set_tests_properties(fuzz.${corpus} PROPERTIES TIMEOUT 600)
endforeach()
