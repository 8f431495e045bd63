#!/usr/bin/env bash
# Stops: SIGINT, SIGTERM and SIGHUP while the module runs, in a batch, in an
# analysis and while a result is written.
#   signals_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# SIGINT, SIGTERM and SIGHUP while the module runs: the run ends through its
# abort test (the waiting probe stops at once when asked, and would take 20 s
# otherwise), nothing is written, no temporary file stays, no host is left.
case_signals() {
  local -a pairs=("INT 130" "TERM 143" "HUP 129")
  for pair in "${pairs[@]}"; do
    read -r name want <<<"$pair"
    rm -rf "$work/stopped"
    "$orvane" apply "$work/gradient.png" "$work/photo.png" "$work/grey.png" --out-dir "$work/stopped" \
      --plugin "$waits" --jobs 2 >"$work/stdout" 2>"$work/stderr" &
    local pid=$!
    sleep 4
    local sent
    sent=$(date +%s.%N)
    kill -"$name" "$pid"
    wait "$pid"
    code=$?
    local took
    took=$(awk -v a="$sent" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    [ "$code" -eq "$want" ] || fail "SIG$name: exit $code, wanted $want: $(cat "$work/stderr")"
    awk -v t="$took" 'BEGIN { exit !(t < 8) }' || fail "SIG$name: the command took $took s to stop"
    grep -q 'not done (stopped)' "$work/stdout" || fail "SIG$name: no word of the stop: $(cat "$work/stdout")"
    [ -z "$(find "$work/stopped" -type f 2>/dev/null)" ] || fail "SIG$name: outputs after the stop"
    [ "$(hosts_left)" -eq 0 ] || fail "SIG$name: a host process is left"
  done
  # Ctrl-C after the first image of a batch through the real module: what
  # was finished stays and is said, the rest is not done.
  expect_ok analyze "$work/photo.png"
  "$orvane" apply "$work/gradient.png" "$work/photo.jpg" "$work/rgba.png" "$work/grey.png" \
    --out-dir "$work/part" --jobs 1 >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  for _ in $(seq 1 300); do
    grep -q ': done (' "$work/stdout" && break
    sleep 0.05
  done
  kill -INT "$pid"
  wait "$pid"
  code=$?
  [ "$code" -eq 130 ] || fail "SIGINT in a batch: exit $code"
  grep -qE '^applied [12] of 4 images, [23] not done \(stopped\)$' "$work/stdout" || fail "SIGINT in a batch: $(cat "$work/stdout")"
  [ -s "$work/part/gradient.png" ] || fail "SIGINT in a batch: the finished image was not kept"
  [ "$(find "$work/part" -type f | wc -l)" -lt 4 ] || fail "SIGINT in a batch: every image was done"
  # The same on a terminal: the progress line counts only what was written,
  # so after the stop it says what the count at the end says.
  cat >"$work/batch-on-tty.sh" <<EOF
#!/bin/sh
echo \$\$ >"$work/tty.pid"
exec "$orvane" apply "$work/gradient.png" "$work/photo.jpg" "$work/rgba.png" "$work/grey.png" --out-dir "$work/part-tty" --jobs 1
EOF
  chmod +x "$work/batch-on-tty.sh"
  rm -f "$work/tty.pid"
  script -qec "'$work/batch-on-tty.sh'" /dev/null >"$work/tty.out" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    grep -q ': done (' "$work/tty.out" && break
    sleep 0.05
  done
  kill -INT "$(cat "$work/tty.pid")"
  wait "$pid"
  code=$?
  [ "$code" -eq 130 ] || fail "SIGINT in a batch on a terminal: exit $code: $(cat "$work/tty.out")"
  local applied shown
  tr '\r' '\n' <"$work/tty.out" | sed 's/\x1b\[K//g' >"$work/tty.lines"
  applied=$(sed -n 's/^applied \([0-9]*\) of 4 images.*/\1/p' "$work/tty.lines")
  shown=$(sed -n 's/^\([0-9]*\) of 4 done.*/\1/p' "$work/tty.lines" | tail -1)
  [ -n "$applied" ] && [ "$shown" = "$applied" ] ||
    fail "SIGINT in a batch on a terminal: the progress line said '$shown' done, the count '$applied': $(cat -v "$work/tty.out")"

  # A stop during an analysis's pause: the module writes its file after the
  # pause whatever its abort test says, so the command gives the old one back.
  local kept
  kept=$(checksum "$stats_file")
  "$orvane" analyze "$work/gradient.png" >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  for _ in $(seq 1 300); do
    [ "$(hosts_left)" -gt 0 ] && break
    sleep 0.05
  done
  # The pause lasts at least two seconds after the host has started; a second
  # in leaves room for a slow look at the processes on a loaded machine.
  sleep 1
  kill -INT "$pid"
  wait "$pid"
  code=$?
  [ "$code" -eq 130 ] || fail "SIGINT in an analysis: exit $code: $(cat "$work/stdout" "$work/stderr")"
  [ "$(checksum "$stats_file")" = "$kept" ] || fail "a stopped analysis replaced the statistics"

  # A stop while a large PNG is being written: the hidden file goes, and the
  # output does not appear.
  "$py" - "$work/huge.png" <<'PY'
import sys
import numpy as np
from PIL import Image
Image.fromarray(np.random.default_rng(2).integers(0, 256, (2000, 3000, 3), np.uint8)).save(sys.argv[1], compress_level=1)
PY
  "$orvane" apply "$work/huge.png" -o "$work/huge-out.png" --plugin "$pass" >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  for _ in $(seq 1 300); do
    [ -n "$(find "$work" -maxdepth 1 -name '.huge-out.png.orvane-*')" ] && break
    sleep 0.05
  done
  [ -n "$(find "$work" -maxdepth 1 -name '.huge-out.png.orvane-*')" ] || fail "no hidden temporary file while writing"
  kill -TERM "$pid"
  wait "$pid"
  code=$?
  [ "$code" -eq 143 ] || fail "SIGTERM while writing: exit $code"
  [ ! -e "$work/huge-out.png" ] || fail "SIGTERM while writing left the output"
  no_leftovers
}

run_case "$@"
