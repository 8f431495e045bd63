#!/usr/bin/env bash
# Builds the benchmarks and prints the two speed ratios (count / plain read,
# apply / memcpy) for the native build and for the 32-bit build under Wine.
#   scripts/bench.sh [native|win32]...   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(native win32)

for t in "${targets[@]}"; do
  case $t in
    native)
      # A tree of its own: the test tree runs under the sanitizers.
      cmake -S . -B build/bench-native -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE=OFF >/dev/null
      cmake --build build/bench-native -j "$jobs" --target orvane_bench >/dev/null
      build/bench-native/orvane_bench --benchmark_color=false
      ;;
    win32)
      cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
      cmake --build build/win32 -j "$jobs" --target orvane_bench_win32 >/dev/null
      tests/wine/run_in_prefix.sh build/win32/orvane_bench_win32.exe
      ;;
    *)
      echo "bench: unknown build '$t' (native or win32)" >&2
      exit 2
      ;;
  esac
done
