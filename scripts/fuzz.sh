#!/usr/bin/env bash
# A longer fuzzing run of every harness (default 10 minutes each, in parallel):
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
bash scripts/build.sh fuzz
# The tree goes back to the test command's ten seconds however this ends (a
# harness that finds a crash fails ctest, Ctrl-C), or the next test command
# would fuzz each harness for as long as this run did.
trap 'cmake -S . -B build/fuzz -DORVANE_FUZZ_SECONDS=10 >/dev/null' EXIT
cmake -S . -B build/fuzz -DORVANE_FUZZ_SECONDS="$seconds" >/dev/null
ctest --test-dir build/fuzz --output-on-failure -j "$(nproc)"
