#!/usr/bin/env bash
# Statistics files kept with --stats, and runs in one prefix taking turns.
#   statistics_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Statistics files to keep: written after a good analysis, used by apply in
# place of the prefix's own, which is put back as it was; runs in one prefix
# take turns instead of failing.
case_stats() {
  expect_ok analyze "$examples/coffee.jpg" --stats "$work/coffee.stats"
  grep -qF "(kept in $work/coffee.stats)" "$work/stdout" || fail "analyze --stats did not say where: $(cat "$work/stdout")"
  cmp -s "$work/coffee.stats" "$stats_file" || fail "the kept statistics are not the prefix's"
  expect_ok analyze "$work/photo.jpg" --stats "$work/photo.stats"
  local own
  own=$(checksum "$stats_file")
  expect_ok apply "$examples/chelsea.png" -o "$work/by-stats.png" --stats "$work/coffee.stats"
  [ "$(checksum "$stats_file")" = "$own" ] || fail "apply --stats did not put the prefix's file back"
  cp "$work/coffee.stats" "$stats_file"
  expect_ok apply "$examples/chelsea.png" -o "$work/by-prefix.png"
  cmp -s "$work/by-stats.png" "$work/by-prefix.png" || fail "apply --stats did not give what its file gives"
  cp "$work/photo.stats" "$stats_file"
  expect_ok apply "$examples/chelsea.png" -o "$work/by-photo.png"
  cmp -s "$work/by-stats.png" "$work/by-photo.png" && fail "two statistics files gave the same result"

  # Two apply --stats with different files at once: each its own result.
  "$orvane" apply "$examples/chelsea.png" -o "$work/at-once-coffee.png" --stats "$work/coffee.stats" >"$work/a.out" 2>"$work/a.err" &
  local a=$!
  "$orvane" apply "$examples/chelsea.png" -o "$work/at-once-photo.png" --stats "$work/photo.stats" >"$work/b.out" 2>"$work/b.err" &
  local b=$!
  wait "$a" || fail "the first concurrent apply --stats failed: $(cat "$work/a.err")"
  wait "$b" || fail "the second concurrent apply --stats failed: $(cat "$work/b.err")"
  cmp -s "$work/at-once-coffee.png" "$work/by-stats.png" || fail "a concurrent apply --stats gave another file's result"
  cmp -s "$work/at-once-photo.png" "$work/by-photo.png" || fail "a concurrent apply --stats gave another file's result"
  grep -h 'waiting for another run' "$work/a.err" "$work/b.err" | grep -q . || fail "the run that waited did not say so"

  # An analysis started during a batch waits for it: the batch's targets do
  # not change half-way.
  cp "$work/coffee.stats" "$stats_file"
  local batch=("$examples/chelsea.png" "$work/photo.jpg" "$work/gradient.png")
  "$orvane" apply "${batch[@]}" --out-dir "$work/during" --jobs 1 >"$work/a.out" 2>"$work/a.err" &
  a=$!
  sleep 2
  "$orvane" analyze "$work/photo.png" >"$work/b.out" 2>"$work/b.err"
  kill -0 "$a" 2>/dev/null && fail "the analysis ended while the batch still ran"
  wait "$a" || fail "the batch failed: $(cat "$work/a.err")"
  grep -q 'waiting for another run' "$work/b.err" || fail "the analysis did not wait for the batch: $(cat "$work/b.err")"
  expect_ok apply "${batch[@]}" --out-dir "$work/before" --stats "$work/coffee.stats"
  for f in "${batch[@]}"; do
    cmp -s "$work/during/$(basename "$f")" "$work/before/$(basename "$f")" || fail "$(basename "$f"): the targets changed during the batch"
  done

  # Four analyses at once queue; none fails.
  local pids=() i
  for i in 1 2 3 4; do
    "$orvane" analyze "$work/photo.png" >"$work/q$i.out" 2>"$work/q$i.err" &
    pids+=($!)
  done
  for i in 1 2 3 4; do
    wait "${pids[$((i - 1))]}" || fail "concurrent analyze $i failed: $(cat "$work/q$i.err")"
    [ "$(grep -c . "$work/q$i.err")" -le 1 ] || fail "concurrent analyze $i said more than once that it waits"
  done
  no_leftovers
}

run_case "$@"
