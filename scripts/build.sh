#!/usr/bin/env bash
# Builds both trees: build/native (portable logic and unit tests, under the
# sanitizers) and build/win32 (the module and host in dist/, the Wine tests).
#   scripts/build.sh [native|win32]...   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(native win32)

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
    *)
      echo "build: unknown tree '$t' (native or win32)" >&2
      exit 2
      ;;
  esac
done
