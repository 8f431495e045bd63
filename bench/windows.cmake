# The timing program of the 32-bit build, run under Wine by scripts/bench.sh;
# not a test. Built from the same kernels as the module.
add_executable(orvane_bench_win32 ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_win32.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_work.cpp)
target_link_libraries(orvane_bench_win32 PRIVATE orvane_core_win32)
target_compile_options(orvane_bench_win32 PRIVATE -O2)
target_link_options(orvane_bench_win32 PRIVATE ${ORVANE_STATIC_LINK} -Wl,--large-address-aware)
