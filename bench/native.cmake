# Benchmarks of the native build (Google Benchmark). Meaningful only in a tree
# without the sanitizers; scripts/bench.sh builds one.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(orvane_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_native.cpp
                              ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_work.cpp)
  target_link_libraries(orvane_bench PRIVATE orvane_core benchmark::benchmark)
endif()
