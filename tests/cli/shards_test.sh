#!/usr/bin/env bash
# One list split over tasks: --shard I/N works on the images at I, I+N, ...
# after the whole list was checked as one run checks it; runs given one
# --stats file share the prefix; a node's copy of the prefix.
#   shards_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Three shards of five images give one run's files and bytes, each shard its
# own images in the list's order; more shards than images leave a share
# empty, which is done in one line; match takes --shard too.
case_shares() {
  local inputs=("$work/photo.jpg" "$work/rgba.png" "$work/grey.png" "$work/photo.tif" "$work/photo.webp")
  printf '%s\n' "${inputs[@]}" >"$work/list.txt"
  expect_ok apply --plugin "$pass" --from "$work/list.txt" --out-dir "$work/one"
  local i
  for i in 0 1 2; do
    expect_ok apply --plugin "$pass" --from "$work/list.txt" --out-dir "$work/split" --shard "$i/3"
    local want
    want=$(for ((k = i; k < 5; k += 3)); do printf '%s ' "${inputs[$k]}"; done)
    [ "$(grep '^\[' "$work/stdout" | cut -d' ' -f2 | tr '\n' ' ')" = "$want" ] ||
      fail "shard $i/3 took: $(cat "$work/stdout")"
  done
  diff <(cd "$work/one" && ls) <(cd "$work/split" && ls) || fail "the shards' files are not one run's"
  for f in "$work/one"/*; do
    cmp -s "$f" "$work/split/${f##*/}" || fail "${f##*/}: the shard's bytes are not one run's"
  done
  expect_ok apply --plugin "$pass" --from "$work/list.txt" --out-dir "$work/empty" --shard 6/7
  [ "$(cat "$work/stdout" "$work/stderr")" = "shard 6/7: no image of the 5 falls to this share; nothing to do" ] ||
    fail "the empty share said: $(cat "$work/stdout" "$work/stderr")"
  [ -z "$(ls -A "$work/empty" 2>/dev/null)" ] || fail "the empty share wrote: $(ls "$work/empty")"
  expect_ok match --plugin "$pass" "$examples/coffee.jpg" --from "$work/list.txt" --out-dir "$work/matched" --shard 1/2
  [ "$(cd "$work/matched" && ls | tr '\n' ' ')" = "photo.tif rgba.png " ] || fail "match's share: $(ls "$work/matched")"
  no_leftovers
}

# What one run refuses, every shard refuses, its own share clean or not: two
# results of one name (in different shards), an output that is another
# share's input; --series with --shard is a usage error.
case_refusals() {
  mkdir -p "$work/a" "$work/b"
  cp "$work/photo.jpg" "$work/a/x.jpg"
  cp "$work/grey.png" "$work/b/x.jpg"
  printf '%s\n' "$work/a/x.jpg" "$work/b/x.jpg" "$work/photo.png" >"$work/clash.txt"
  printf '%s\n' "$work/photo.png" "$work/out/photo.jpg" "$work/out/rgba.png" >"$work/into.txt"
  mkdir -p "$work/out"
  cp "$work/photo.jpg" "$work/out/photo.jpg"
  cp "$work/rgba.png" "$work/out/rgba.png"
  local before i
  before=$(checksum "$work/out"/*)
  for i in 0 1 2; do
    run apply --plugin "$pass" --from "$work/clash.txt" --out-dir "$work/clashed" --shard "$i/3"
    [ "$code" -eq 1 ] || fail "clash, shard $i/3: exit $code"
    grep -q "^orvane: the results of $work/a/x.jpg and $work/b/x.jpg would both be $work/clashed/x.jpg" "$work/stderr" ||
      fail "clash, shard $i/3 said: $(cat "$work/stderr")"
    run apply --plugin "$pass" --from "$work/into.txt" --out-dir "$work/out" --shard "$i/3"
    [ "$code" -eq 1 ] || fail "an input as an output, shard $i/3: exit $code"
  done
  [ -z "$(ls -A "$work/clashed" 2>/dev/null)" ] || fail "a clashing shard wrote: $(ls "$work/clashed")"
  [ "$(checksum "$work/out"/*)" = "$before" ] || fail "an input was written over"
  run apply --plugin "$pass" --from "$work/clash.txt" --out-dir "$work/s" --series --shard 0/2
  [ "$code" -eq 2 ] || fail "--series with --shard: exit $code"
  grep -q -- '--series takes its tables from all of them' "$work/stderr" || fail "--series with --shard said: $(cat "$work/stderr")"
}

# Two runs at once given the statistics file the prefix holds already (as
# after analyze --stats) share the prefix: neither waits for the other.
# In a node's copy of the prefix, another file is put in once and left, the
# template untouched, and the results are those of a run in the template.
case_stats_shared() {
  expect_ok analyze "$examples/coffee.jpg" --stats "$work/look.stats"
  local own
  own=$(checksum "$stats_file")
  "$orvane" apply --stats "$work/look.stats" "$work/photo.jpg" --out-dir "$work/first" >"$work/1.out" 2>&1 &
  local first=$!
  "$orvane" apply --stats "$work/look.stats" "$work/photo.png" --out-dir "$work/second" >"$work/2.out" 2>&1 &
  local second=$!
  wait "$first" || fail "the first run: $(cat "$work/1.out")"
  wait "$second" || fail "the second run: $(cat "$work/2.out")"
  grep -h 'waiting for another run' "$work/1.out" "$work/2.out" && fail "a run given the prefix's own bytes waited"
  [ "$(checksum "$stats_file")" = "$own" ] || fail "the prefix's statistics changed"

  expect_ok analyze "$examples/chelsea.png" --stats "$work/other.stats"
  own=$(checksum "$stats_file")
  expect_ok apply --stats "$work/look.stats" "$work/photo.jpg" "$work/photo.png" --out-dir "$work/template"
  ORVANE_NODE_PREFIX=$work/node "$orvane" apply --stats "$work/look.stats" "$work/photo.jpg" --out-dir "$work/node-out" >"$work/1.out" 2>&1 &
  first=$!
  ORVANE_NODE_PREFIX=$work/node "$orvane" apply --stats "$work/look.stats" "$work/photo.png" --out-dir "$work/node-out" >"$work/2.out" 2>&1 &
  second=$!
  wait "$first" || fail "the first run in the node's copy: $(cat "$work/1.out")"
  wait "$second" || fail "the second run in the node's copy: $(cat "$work/2.out")"
  [ "$(grep -ch 'copying the Wine prefix' "$work/1.out" "$work/2.out" | awk '{ n += $1 } END { print n }')" -eq 1 ] ||
    fail "the node's copy was not made once: $(cat "$work/1.out" "$work/2.out")"
  for f in photo.jpg photo.png; do
    cmp -s "$work/template/$f" "$work/node-out/$f" || fail "$f in the node's copy differs from the template's"
  done
  [ "$(checksum "$stats_file")" = "$own" ] || fail "the template's statistics changed"
  [ "$(checksum "$work/node/drive_c/e11hh33")" = "$(checksum "$work/look.stats")" ] ||
    fail "the node's copy does not hold the file it was given"
  [ -z "$(ls -A "$work/node.runs")" ] || fail "runs' views left: $(ls "$work/node.runs")"
  no_leftovers
}

run_case "$@"
