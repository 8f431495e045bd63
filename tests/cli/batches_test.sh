#!/usr/bin/env bash
# Batches: one line an image in the order given, the count at the end, a pool
# of hosts giving one host's bytes, a batch run again.
#   batches_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# A batch of mixed files through the real module: one line per image in the
# order given, notes, the count at the end; transparency kept.
case_batch() {
  expect_ok analyze "$examples/coffee.jpg"
  local inputs=("$examples/chelsea.png" "$work/photo.jpg" "$work/rgba.png" "$work/grey.png" "$work/deep.png")
  local before
  before=$(checksum "${inputs[@]}")
  expect_ok apply "${inputs[@]}" --out-dir "$work/out"
  cat "$work/stdout"
  local n=0
  for f in "${inputs[@]}"; do
    n=$((n + 1))
    [ "$(grep -n "^\[$n/5\] $f -> $work/out/$(basename "$f"): done (" "$work/stdout" | wc -l)" -eq 1 ] || fail "no line for $f"
  done
  [ "$(grep '^\[' "$work/stdout" | cut -d' ' -f2 | tr '\n' ' ')" = "${inputs[*]} " ] || fail "lines not in the order given"
  grep -q '^applied 5 of 5 images$' "$work/stdout" || fail "no count at the end"
  grep -q 'grey.png: grey, converted to RGB' "$work/stdout" || fail "no note for the grey input"
  grep -q 'deep.png: .*16-bit, converted to 8-bit' "$work/stdout" || fail "no note for the 16-bit input"
  "$py" "$images" alpha "$work/rgba.png" "$work/out/rgba.png" || fail "transparency changed"
  [ "$(checksum "${inputs[@]}")" = "$before" ] || fail "an input changed"
  no_leftovers
}

# A pool of hosts gives the same bytes as one host, the lines in the order
# given, much sooner; --from - and --skip-existing for a batch run again.
case_jobs() {
  expect_ok analyze "$examples/coffee.jpg"
  local inputs=("$examples/chelsea.png" "$work/photo.jpg" "$work/rgba.png" "$work/grey.png" "$work/photo.tif" "$work/photo.webp")
  local start one many
  start=$(date +%s.%N)
  expect_ok apply "${inputs[@]}" --out-dir "$work/one" --jobs 1
  one=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  start=$(date +%s.%N)
  printf '%s\n' "${inputs[@]}" | "$orvane" apply --from - --out-dir "$work/many" >"$work/stdout" 2>"$work/stderr"
  code=$?
  many=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  [ "$code" -eq 0 ] || fail "apply --from -: exit $code: $(cat "$work/stderr")"
  echo "--jobs 1: $one s; default: $many s"
  [ "$(grep '^\[' "$work/stdout" | cut -d' ' -f2 | tr '\n' ' ')" = "${inputs[*]} " ] || fail "lines not in the order given: $(cat "$work/stdout")"
  grep -q '^applied 6 of 6 images$' "$work/stdout" || fail "no count at the end"
  for f in "${inputs[@]}"; do
    cmp -s "$work/one/$(basename "$f")" "$work/many/$(basename "$f")" || fail "$(basename "$f"): not the same bytes as with --jobs 1"
  done
  awk -v o="$one" -v m="$many" 'BEGIN { exit !(m < o / 2) }' || fail "the pool was not faster: $many s against $one s"
  # match with several images: one analysis, then the same pool.
  expect_ok match "$examples/coffee.jpg" "$examples/chelsea.png" "$work/photo.jpg" --out-dir "$work/matched"
  grep -q '^applied 2 of 2 images$' "$work/stdout" || fail "match with two images: $(cat "$work/stdout")"
  [ -s "$work/matched/chelsea.png" ] && [ -s "$work/matched/photo.jpg" ] || fail "match with two images: an output is missing"
  # On a terminal, one progress line redrawn in place; none in a pipe.
  grep -q 'images/s' "$work/stdout" && fail "a progress line went into a pipe"
  script -qec "'$orvane' apply $work/photo.png $work/grey.png $work/gradient.png --out-dir '$work/tty' --jobs 1" /dev/null >"$work/tty.out" 2>&1 ||
    fail "apply on a terminal failed: $(cat "$work/tty.out")"
  grep -q 'of 3 done, .* images/s' "$work/tty.out" || fail "no progress line on a terminal: $(cat "$work/tty.out")"
  # Run again: what exists is left alone and counted.
  rm "$work/many/grey.png"
  local before
  before=$(stat -c %Y "$work/many/chelsea.png")
  sleep 1
  expect_ok apply "${inputs[@]}" --out-dir "$work/many" --skip-existing
  grep -q '^applied 1 of 6 images, 5 skipped (outputs existed)$' "$work/stdout" || fail "skips not counted: $(cat "$work/stdout")"
  [ "$(stat -c %Y "$work/many/chelsea.png")" = "$before" ] || fail "an existing output was written again"
  cmp -s "$work/one/grey.png" "$work/many/grey.png" || fail "the missing output was not made again"
  no_leftovers
}

run_case "$@"
