#!/usr/bin/env bash
# Faults a run cannot clean up after itself (the command killed, a host or
# the wineserver killed, a folder taken away) and what the next run or the
# rest of the batch does about them.
#   faults_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Waits until a host runs in this case's prefix (up to 15 s).
wait_for_host() {
  for _ in $(seq 1 300); do
    [ "$(hosts_left)" -gt 0 ] && return 0
    sleep 0.05
  done
  return 1
}

# Waits (up to 12 s) for an entry named like pattern in folder, the killed
# run's leftover in the making, then kills pid with -9 and the prefix's
# wineserver. found: the entry, or empty when none came.
kill_on_leftover() {
  local folder=$1 pattern=$2 pid=$3
  found=
  for _ in $(seq 1 600); do
    found=$(find "$folder" -maxdepth 1 -name "$pattern" | head -1)
    [ -n "$found" ] && break
    sleep 0.02
  done
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  wineserver -k 2>/dev/null
}

wait_for_no_host() {
  for _ in $(seq 1 600); do
    [ "$(hosts_left)" -eq 0 ] && return 0
    sleep 0.05
  done
  return 1
}

# Faults a run cannot clean up after: kill -9 of the command, a copy that
# fails after the analysis, a prefix of another user. Whatever the killed
# run had lent or let the module replace is put back by the next run, which
# says so; a run that fails leaves the prefix as it found it.
case_faults() {
  expect_ok analyze "$work/photo.png" --stats "$work/photo.stats"
  expect_ok analyze "$examples/coffee.jpg" --stats "$work/coffee.stats"
  cp "$work/photo.stats" "$stats_file"
  local own pid
  own=$(checksum "$stats_file")

  "$orvane" apply "$work/gradient.png" -o "$work/killed.png" --stats "$work/coffee.stats" \
    --plugin "$waits" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  wait_for_host || fail "apply --stats: no host started"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  wineserver -k 2>/dev/null
  [ "$(checksum "$stats_file")" != "$own" ] || fail "the killed apply --stats had not lent its file (the test is wrong)"
  expect_ok apply "$work/gradient.png" -o "$work/after.png" --plugin "$pass"
  [ "$(grep -c 'was killed' "$work/stderr")" -eq 1 ] || fail "the run after a killed apply --stats did not say it put the file back: $(cat "$work/stderr")"
  [ "$(checksum "$stats_file")" = "$own" ] || fail "a killed apply --stats left its file in the prefix"
  expect_ok apply "$work/gradient.png" -o "$work/after-2.png" --plugin "$pass"
  [ ! -s "$work/stderr" ] || fail "the put-back was said twice: $(cat "$work/stderr")"

  # An analysis killed in the module's pause: the host goes on and writes
  # its file; the next run, even a plain apply, puts the old one back.
  "$orvane" analyze "$work/gradient.png" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  wait_for_host || fail "analyze: no host started"
  sleep 0.5
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  wait_for_no_host || wineserver -k 2>/dev/null
  expect_ok apply "$work/gradient.png" -o "$work/after-3.png"
  grep -q 'was killed' "$work/stderr" || fail "the run after a killed analysis did not say it put the file back: $(cat "$work/stderr")"
  [ "$(checksum "$stats_file")" = "$own" ] || fail "a killed analysis left its statistics in the prefix"

  # The copy for --stats fails after the analysis: the prefix's file is
  # given back too.
  mkdir -p "$work/gone"
  "$orvane" analyze "$work/gradient.png" --stats "$work/gone/gradient.stats" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  wait_for_host || fail "analyze --stats: no host started"
  rm -rf "$work/gone"
  wait "$pid"
  code=$?
  [ "$code" -eq 1 ] && [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "analyze --stats into a folder that went: exit $code: $(cat "$work/stderr")"
  [ "$(checksum "$stats_file")" = "$own" ] || fail "a failed analyze --stats replaced the prefix's statistics"

  # One host of a batch killed: its image fails, named, and a new host
  # carries on with the rest.
  local batch=("$work/gradient.png" "$work/photo.png" "$work/photo.jpg" "$work/rgba.png" "$work/grey.png" "$examples/chelsea.png")
  "$orvane" apply "${batch[@]}" --out-dir "$work/survived" --jobs 2 >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  wait_for_host || fail "a batch: no host started"
  sleep 1
  local victim
  for victim in $(pgrep -f 'orvane-host\.exe'); do
    tr '\0' '\n' <"/proc/$victim/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && break
  done
  kill -KILL "$victim"
  wait "$pid"
  code=$?
  [ "$code" -eq 1 ] || fail "a batch with a killed host: exit $code: $(cat "$work/stderr")"
  grep -q '^applied 5 of 6 images, 1 failed$' "$work/stdout" || fail "a batch with a killed host did not carry on: $(cat "$work/stdout" "$work/stderr")"
  [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -q 'ended without answering (it was killed by signal 9)' "$work/stderr" ||
    fail "a killed host not said in one line: $(cat "$work/stderr")"
  local named=0 f
  for f in "${batch[@]}"; do grep -qF "orvane: $f: " "$work/stderr" && named=1; done
  [ "$named" -eq 1 ] || fail "the failure does not name the image: $(cat "$work/stderr")"
  [ "$(find "$work/survived" -type f | wc -l)" -eq 5 ] || fail "a batch with a killed host: not five outputs"

  # A host killed in the module's write leaves its temporary file, which the
  # module under Wine cannot tell from a planted link: the command removes it.
  echo "left over" >"$WINEPREFIX/drive_c/e11hh33.new"
  expect_ok analyze "$work/gradient.png" --stats "$work/gradient.stats"
  [ ! -e "$WINEPREFIX/drive_c/e11hh33.new" ] || fail "the module's leftover temporary file stayed"
  cp "$work/photo.stats" "$stats_file"

  # kill -9 while a large PNG is written: the hidden temporary file stays,
  # and the next run into that folder removes it and names it; one a live
  # run holds (locked) is left alone.
  "$py" - "$work/huge.png" <<'PY'
import sys
import numpy as np
from PIL import Image
Image.fromarray(np.random.default_rng(3).integers(0, 256, (2000, 3000, 3), np.uint8)).save(sys.argv[1], compress_level=1)
PY
  mkdir -p "$work/left"
  "$orvane" apply "$work/huge.png" -o "$work/left/huge-out.png" --plugin "$pass" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  kill_on_leftover "$work/left" '.huge-out.png.orvane-*' "$pid"
  local temporary=$found
  if [ -z "$temporary" ] || [ ! -e "$temporary" ]; then
    fail "no hidden temporary file was left by the killed run (the test is wrong)"
  else
    # At once: a killed run's file is told by its lock, not its age.
    local live=$work/left/.live.png.orvane-AbC123
    flock "$live" sleep 20 &
    local holder=$!
    sleep 0.3
    touch -d '2 minutes ago' "$live"
    expect_ok apply "$work/gradient.png" -o "$work/left/other.png" --plugin "$pass"
    [ ! -e "$temporary" ] || fail "the killed run's temporary file stayed"
    grep -qF "removed $temporary" "$work/stderr" || fail "the removed temporary file was not named: $(cat "$work/stderr")"
    [ -e "$live" ] || fail "a temporary file a live run holds was removed"
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    rm -f "$live"
  fi

  # kill -9 while a page is being made: its hidden folder stays, and the next
  # run that makes a page there removes it and names it.
  "$orvane" apply "$work/gradient.png" -o "$work/left/paged.png" --report "$work/left/page" \
    --plugin "$waits" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  kill_on_leftover "$work/left" '.page.orvane-*' "$pid"
  local staging=$found
  if [ -z "$staging" ] || [ ! -d "$staging" ]; then
    fail "no hidden folder of a page was left by the killed run (the test is wrong)"
  else
    expect_ok apply "$work/gradient.png" -o "$work/left/paged.png" --report "$work/left/page" --plugin "$pass"
    [ ! -e "$staging" ] || fail "the killed run's folder of a page stayed"
    grep -qF "removed $staging" "$work/stderr" || fail "the removed folder of a page was not named: $(cat "$work/stderr")"
    [ -s "$work/left/page/index.html" ] || fail "no page after the killed run's folder was removed"
  fi

  # kill -9 of a run whose module needed a folder of plain links: the next
  # run that makes one removes the orphan.
  local odd="$work/q\"uo*te?/a<b>|c.8bf" links=${TMPDIR:-/tmp}
  mkdir -p "$(dirname -- "$odd")"
  cp "$waits" "$odd"
  touch "$work/before-links"
  "$orvane" apply "$work/gradient.png" -o "$work/linked.png" --plugin "$odd" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  wait_for_host || fail "a linked module: no host started"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  wineserver -k 2>/dev/null
  local orphan
  orphan=$(find "$links" -maxdepth 1 -name 'orvane-names-*' -user "$(id -u)" -newer "$work/before-links" | head -1)
  if [ -z "$orphan" ]; then
    fail "the killed run left no folder of links (the test is wrong)"
  else
    run --version --plugin "$odd"
    [ ! -e "$orphan" ] || fail "the killed run's folder of links stayed: $orphan"
  fi

  # A prefix of another user is refused before anything is lent into it.
  if [ "$(id -u)" -eq 0 ]; then
    chown 4242 "$WINEPREFIX"
    run apply "$work/gradient.png" -o "$work/other-user.png" --stats "$work/coffee.stats" --plugin "$pass"
    chown 0 "$WINEPREFIX"
    [ "$code" -eq 1 ] && grep -q 'belongs to another user' "$work/stderr" || fail "a prefix of another user: exit $code: $(cat "$work/stderr")"
    [ "$(checksum "$stats_file")" = "$own" ] || fail "the statistics were lent into a prefix of another user"
  fi
  [ -z "$(find "$WINEPREFIX/drive_c" -maxdepth 1 -name 'e11hh33.orvane-*')" ] || fail "a journal of lent statistics was left"
  no_leftovers
}

# Hosts that die in a batch: each worker starts a new one once, so a second
# death of the same worker's host ends the batch in one clear line; a killed
# wineserver takes every host with it (Wine then leaves a host whose main
# thread ended, which never ends by itself), and each image in one is said
# once as the host ending without answering while new hosts carry on. The
# waiting probe holds each image 20 s, so what was in a host is known.
case_host_deaths() {
  local -a batch=("$work/gradient.png" "$work/photo.png" "$work/photo.jpg" "$work/rgba.png" "$work/grey.png")
  "$orvane" apply "${batch[@]}" --out-dir "$work/twice" --plugin "$waits" --jobs 1 \
    >"$work/stdout" 2>"$work/stderr" &
  local pid=$! first second
  first=$(wait_for_loaded_hosts 1 probe_waits.8bf) || fail "a batch: no host loaded its module"
  kill -KILL $first
  for _ in $(seq 1 1200); do
    second=$(prefix_pids 'orvane-host\.exe' full | grep -vxF "$first" | head -1)
    [ -n "$second" ] && break
    sleep 0.05
  done
  [ -n "$second" ] || fail "no new host after the first died: $(cat "$work/stderr")"
  kill -KILL $second 2>/dev/null
  wait_bounded "$pid" 90
  [ "$code" -eq 1 ] || fail "two host deaths: exit $code"
  grep -qx 'applied 0 of 5 images, 2 failed, 3 not done (the host program failed)' "$work/stdout" ||
    fail "two host deaths: not the count wanted: $(cat "$work/stdout")"
  [ "$(wc -l <"$work/stderr")" -eq 2 ] || fail "two host deaths: not two lines: $(cat "$work/stderr")"
  grep -qxF "orvane: ${batch[0]}: the host program ended without answering (it was killed by signal 9); a new host program takes the next image" "$work/stderr" ||
    fail "the first death not said with its image: $(cat "$work/stderr")"
  grep -qxF "orvane: ${batch[1]}: the host program ended without answering (it was killed by signal 9); the host programs keep ending, so the batch stops" "$work/stderr" ||
    fail "the second death not said as the end of the batch: $(cat "$work/stderr")"
  [ -z "$(find "$work/twice" -type f 2>/dev/null)" ] || fail "two host deaths: an output was written"
  wait_for_no_host || fail "two host deaths: a host is left"

  # The prefix's wineserver killed while both hosts hold their image.
  "$orvane" apply "${batch[@]:0:4}" --out-dir "$work/server" --plugin "$waits" --jobs 2 \
    >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  wait_for_loaded_hosts 2 probe_waits.8bf >/dev/null || fail "a batch of two: its hosts did not load the module"
  local servers daemons
  servers=$(prefix_pids '^wineserver')
  [ -n "$servers" ] || fail "no wineserver of this prefix (the test is wrong)"
  # The server's own programs (services.exe and the like) outlive it, each
  # waiting for ever; they are ended once the batch is over.
  daemons=$(prefix_pids '\.exe$' | grep -vxF -e "$(prefix_pids 'orvane-host\.exe' full)")
  kill -KILL $servers
  wait_bounded "$pid" 120
  local left
  left=$(prefix_pids '\.exe$' | grep -xF -e "$daemons")
  [ -z "$left" ] || kill -KILL $left 2>/dev/null
  [ "$code" -eq 1 ] || fail "a killed wineserver: exit $code: $(cat "$work/stderr")"
  grep -qx 'applied 2 of 4 images, 2 failed' "$work/stdout" ||
    fail "a killed wineserver: the batch did not carry on: $(cat "$work/stdout" "$work/stderr")"
  [ "$(wc -l <"$work/stderr")" -eq 2 ] || fail "a killed wineserver: not one line an image: $(cat "$work/stderr")"
  local f named=0
  for f in "${batch[@]:0:4}"; do
    grep -qxF "orvane: $f: the host program ended without answering; a new host program takes the next image" "$work/stderr" &&
      named=$((named + 1))
  done
  [ "$named" -eq 2 ] || fail "a killed wineserver: each image not said once as its host ending without answering: $(cat "$work/stderr")"
  [ "$(find "$work/server" -type f | wc -l)" -eq 2 ] || fail "a killed wineserver: not two outputs"
  wait_for_no_host || fail "a killed wineserver: a host is left"
  no_leftovers
}

run_case "$@"
