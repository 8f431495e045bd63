# The timing program of the 32-bit build, run under Wine by scripts/bench.sh;
# not a test. Built from the same kernels as the module.
add_executable(orvane_bench_win32 ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_win32.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_work.cpp)
target_link_libraries(orvane_bench_win32 PRIVATE orvane_core_win32)
target_compile_options(orvane_bench_win32 PRIVATE -O2)
target_link_options(orvane_bench_win32 PRIVATE ${ORVANE_STATIC_LINK} -Wl,--large-address-aware)

# The host's overhead on a large photograph against stb alone; run
# bench/host_overhead.sh after a build.
# The whole host library is linked in, as in orvane.exe. Measured: with only
# the image objects linked, the same stb JPEG write (byte by byte through the
# C runtime) ran five times slower under Wine than in orvane.exe; the
# baseline must not differ from the command in what it carries.
add_executable(stb_roundtrip ${CMAKE_CURRENT_LIST_DIR}/stb_roundtrip.cpp)
target_link_libraries(stb_roundtrip PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,orvane_host_core>")
target_link_options(stb_roundtrip PRIVATE ${ORVANE_STATIC_LINK} -Wl,--large-address-aware)
set_target_properties(stb_roundtrip PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
