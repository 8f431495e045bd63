#!/usr/bin/env bash
# Runs one libFuzzer harness for a bounded time over its seed corpus:
#   run_fuzzer.sh HARNESS SEED_DIR SECONDS
# New inputs go to a temporary folder, never into the tree; a crash leaves
# its input in the current folder (crash-*), which ctest keeps.
set -euo pipefail
harness=$1
seeds=$2
seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$seeds"
exec "$harness" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
  -print_final_stats=1 "$work" "$seeds"
