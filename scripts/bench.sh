#!/usr/bin/env bash
# Prints the two speed ratios of the passes' kernels, count / plain read and
# apply / memcpy, for the native build and for the 32-bit build under Wine.
#   scripts/bench.sh [native|win32]...   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

bench_native() {
  # A tree of its own, optimised and without the sanitizers of the test tree.
  cmake -S . -B build/bench-native -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE=OFF >/dev/null
  cmake --build build/bench-native -j "$(nproc)" --target orvane_bench >/dev/null
  build/bench-native/orvane_bench
}

bench_win32() {
  bash scripts/build.sh win32 >/dev/null
  tests/wine/run_in_prefix.sh build/win32/orvane_bench_win32.exe
}

builds=("$@")
[ $# -eq 0 ] && builds=(native win32)
for build in "${builds[@]}"; do
  case $build in
    native) bench_native ;;
    win32) bench_win32 ;;
    *) echo "bench: unknown build '$build' (native or win32)" >&2; exit 2 ;;
  esac
done
