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
  # The command's harnesses take its sources as CMake finds them, by folder.
  if(name MATCHES "^(command_input|metadata_blobs|cube_text|cube_reader|report_page)_fuzzer$")
    target_link_libraries(${name} PRIVATE orvane_command_core)
  endif()
  add_test(NAME fuzz.${corpus}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run_fuzzer.sh $<TARGET_FILE:${name}>
                   ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${corpus} ${ORVANE_FUZZ_SECONDS})
  set_tests_properties(fuzz.${corpus} PROPERTIES TIMEOUT 600)
endforeach()
