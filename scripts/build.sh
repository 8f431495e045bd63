#!/usr/bin/env bash
# Builds the trees: build/native (portable logic and unit tests, under the
# sanitizers), build/win32 (the module and host in dist/, the Wine tests),
# build/command (the orvane command in dist/, optimised, and its end-to-end
# tests), build/command-asan (the command under ASan and UBSan, for the same
# end-to-end tests) and build/fuzz (the libFuzzer harnesses, with clang).
#   scripts/build.sh [native|win32|command|command-asan|fuzz]...   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(native win32 command command-asan fuzz gimp)

for t in "${targets[@]}"; do
  case $t in
    native)
      cmake -S . -B build/native -DORVANE_SANITIZE=ON >/dev/null
      cmake --build build/native -j "$jobs"
      ;;
    win32)
      cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
      cmake --build build/win32 -j "$jobs"
      ;;
    command)
      cmake -S command -B build/command -DCMAKE_BUILD_TYPE=Release >/dev/null
      cmake --build build/command -j "$jobs"
      ;;
    command-asan)
      cmake -S command -B build/command-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORVANE_COMMAND_SANITIZE=ON >/dev/null
      cmake --build build/command-asan -j "$jobs"
      ;;
    fuzz)
      CC=clang CXX=clang++ cmake -S . -B build/fuzz -DORVANE_FUZZ=ON -DORVANE_SANITIZE=ON >/dev/null
      cmake --build build/fuzz -j "$jobs"
      ;;
    gimp)
      cmake -S gimp -B build/gimp -DCMAKE_BUILD_TYPE=Release >/dev/null
      cmake --build build/gimp -j "$jobs"
      ;;
    *)
      echo "build: unknown tree '$t' (native, win32, command, command-asan, fuzz or gimp)" >&2
      exit 2
      ;;
  esac
done
