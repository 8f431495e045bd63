#!/usr/bin/env bash
# The test command: set-up, every build tree (scripts/build.sh), and the
# test tiers:
#   1. native unit tests of the portable logic and of the orvane command,
#      under AddressSanitizer and UndefinedBehaviorSanitizer;
#   2. the real module under 32-bit Wine, each test program in a fresh prefix
#      with its own X display;
#   3. the orvane command end to end, driving the real module under Wine,
#      each case in a fresh prefix with its own X display;
#   4. the same end-to-end cases with the command built under AddressSanitizer
#      and UndefinedBehaviorSanitizer (build/command-asan);
#   5. each fuzzing harness for a few seconds over its seed corpus
#      (ORVANE_FUZZ_SECONDS, default 10; scripts/fuzz.sh runs them longer);
#   6. the GIMP plug-in: its unit tests under the sanitizers, and its cases
#      in the real GIMP, headless, each in a fresh prefix (build/gimp).
# Ends with one line that sums up every tier.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1
bash scripts/build.sh || exit 1

jobs=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

passed=0
failed=0
run_tier() {
  local name=$1 dir=$2 parallel=$3
  local log
  log=$(mktemp)
  echo "== $name"
  ctest --test-dir "$dir" --output-on-failure -j "$parallel" 2>&1 | tee "$log"
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
  else
    local total bad
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  rm -f "$log"
}

run_tier "native unit tests (sanitized)" build/native "$jobs"
wine_jobs=$(( jobs > 8 ? 8 : jobs ))
run_tier "module under Wine" build/win32 "$wine_jobs"
run_tier "orvane command end to end" build/command "$wine_jobs"
run_tier "orvane command end to end (sanitized)" build/command-asan "$wine_jobs"
run_tier "fuzzing (bounded)" build/fuzz "$jobs"
run_tier "GIMP plug-in" build/gimp "$wine_jobs"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
