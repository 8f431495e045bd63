#!/usr/bin/env bash
# Runs one libFuzzer harness for a bounded time over its seed corpus:
#   run_fuzzer.sh HARNESS SEED_DIR SECONDS
# New inputs go to a temporary folder, never into the tree; a crash leaves
# its input in the current folder (crash-*), which ctest keeps. The harness's
# own files (its statistics file) live in that temporary folder too
# (ORVANE_FUZZ_WORK), so nothing is left behind even when it crashes.
set -euo pipefail
harness=$1
seeds=$2
seconds=$3
# In memory where there is some: the passes flush the statistics file to disk.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$seeds" "$work/corpus"
# Not exec: the trap must run after the harness ends.
ORVANE_FUZZ_WORK=$work "$harness" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
  -print_final_stats=1 "$work/corpus" "$seeds"
