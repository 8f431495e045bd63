#!/usr/bin/env bash
# End-to-end tests of the orvane command against what another user or the
# system does to a run while it runs: links planted in a shared folder, a
# host that stops answering, statistics files of the wrong length, signals
# at many moments.
#   hostile_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

wait_for_no_host() {
  for _ in $(seq 1 600); do
    [ -z "$(prefix_pids 'orvane-host\.exe' full)" ] && return 0
    sleep 0.05
  done
  return 1
}

# A user who is neither root nor the shared folder's owner, made for this
# run alone (runs of other trees may be at the same point), removed again.
other_user=orvane-p$$
make_other_user() {
  useradd --system --no-create-home --shell /usr/sbin/nologin "$other_user" 2>/dev/null
  id -u "$other_user" >/dev/null 2>&1 || return 1
  trap 'userdel "$other_user" 2>/dev/null' EXIT
}
as_other() { runuser -u "$other_user" -- "$@"; }

# As root, a result, the LUT and a clip go into a sticky folder anyone may
# write (as /tmp). Another user plants links at their names while the
# module pauses: to a file of root's, to a device node. Nothing they lead to
# changes, each output is refused in one line, exit 1; the untouched result
# is still written. Planted before the run, the links are refused before it.
case_shared_links() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "shared-links: skipped: planting another user's links needs root (to add a user)"
    return 0
  fi
  make_other_user || { fail "cannot add the user $other_user"; return; }
  local shared
  shared=$(mktemp -d /tmp/orvane-shared-XXXXXX)
  chmod 1777 "$shared"
  echo "root's own words" >"$work/important.txt"
  chmod 644 "$work/important.txt"
  mknod "$work/device" c 1 3
  chmod 755 "$work"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=10:duration=1 -pix_fmt yuv420p "$work/clip.mp4"
  expect_ok analyze "$examples/coffee.jpg"

  # A series writes its LUT first and ends when that fails: one run for a
  # planted result, one for a planted LUT.
  "$orvane" apply --series "$work/gradient.png" "$work/photo.png" --out-dir "$shared" \
    --cube "$shared/look.cube" >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  wait_for_loaded_hosts 1 Orvane.8bf >/dev/null || fail "the series: no host loaded the module"
  as_other ln -s "$work/important.txt" "$shared/gradient.png"
  wait_bounded "$pid" 90
  [ "$code" -eq 1 ] || fail "a link planted mid-run at a result: exit $code: $(cat "$work/stderr")"
  [ "$(grep -c . "$work/stderr")" -eq 1 ] && grep -qF "orvane: cannot write $shared/gradient.png: " "$work/stderr" ||
    fail "the planted result not said in one line: $(cat "$work/stderr")"
  [ -f "$shared/photo.png" ] && [ ! -L "$shared/photo.png" ] && [ -s "$shared/look.cube" ] ||
    fail "the outputs no link took were not written"

  "$orvane" apply --series "$work/photo.png" --cube "$shared/planted.cube" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  wait_for_loaded_hosts 1 Orvane.8bf >/dev/null || fail "the LUT: no host loaded the module"
  as_other ln -s "$work/important.txt" "$shared/planted.cube"
  wait_bounded "$pid" 90
  [ "$code" -eq 1 ] && [ "$(grep -c . "$work/stderr")" -eq 1 ] &&
    grep -qF "orvane: cannot write $shared/planted.cube: " "$work/stderr" ||
    fail "a link planted mid-run at the LUT: exit $code: $(cat "$work/stderr")"
  [ "$(cat "$work/important.txt")" = "root's own words" ] || fail "a link planted mid-run redirected a write into root's file"

  "$orvane" apply "$work/clip.mp4" -o "$shared/graded.mp4" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  wait_for_loaded_hosts 1 Orvane.8bf >/dev/null || fail "the clip: no host loaded the module"
  as_other ln -s "$work/device" "$shared/graded.mp4"
  wait_bounded "$pid" 90
  [ "$code" -eq 1 ] || fail "a link to a device planted mid-run: exit $code: $(cat "$work/stderr")"
  [ -c "$work/device" ] || fail "the device node became $(stat -c %F "$work/device")"
  [ "$(grep -c . "$work/stderr")" -eq 1 ] && grep -qF "orvane: cannot write $shared/graded.mp4: " "$work/stderr" ||
    fail "the clip's refusal not one line: $(cat "$work/stderr")"

  # The same links, there before the run: refused before any host starts.
  run apply --series "$work/gradient.png" "$work/photo.png" --out-dir "$shared" --cube "$shared/look.cube"
  [ "$code" -eq 1 ] && [ "$(grep -c . "$work/stderr")" -eq 1 ] &&
    grep -qF "is another user's link in a folder anyone may write" "$work/stderr" ||
    fail "links planted before the run: exit $code: $(cat "$work/stderr")"
  [ "$(cat "$work/important.txt")" = "root's own words" ] || fail "a link planted before the run redirected a write"
  [ -z "$(find "$shared" -name '.*.orvane-*')" ] || fail "temporary files left in the shared folder"
  rm -rf "$shared"
}

# One host of a batch stopped (SIGSTOP): after the silence a host is
# allowed (shortened here, as tests may), its image fails, named, and a new
# host takes the rest; nothing waits for ever.
case_stopped_host() {
  local -a batch=()
  for i in $(seq 1 40); do
    cp "$work/gradient.png" "$work/b$i.png"
    batch+=("$work/b$i.png")
  done
  ORVANE_TEST_HOST_SILENCE_SECONDS=3 "$orvane" apply "${batch[@]}" --out-dir "$work/stopped-host" \
    --plugin "$pass" --jobs 2 >"$work/stdout" 2>"$work/stderr" &
  local pid=$! hosts
  hosts=$(wait_for_loaded_hosts 1 probe_pass_through.8bf) || fail "the batch: no host loaded its module"
  local stopped=${hosts%% *}
  kill -STOP "$stopped"
  wait_bounded "$pid" 60
  kill -CONT "$stopped" 2>/dev/null
  [ "$code" -eq 1 ] || fail "a stopped host: exit $code: $(cat "$work/stderr")"
  grep -qx 'applied 39 of 40 images, 1 failed' "$work/stdout" ||
    fail "a stopped host: not the count wanted: $(tail -3 "$work/stdout")"
  [ "$(grep -c . "$work/stderr")" -eq 1 ] &&
    grep -qE "^orvane: $work/b[0-9]+\.png: the host program gave no answer for 3 s \(stopped or stuck\); it was ended; a new host program takes the next image$" "$work/stderr" ||
    fail "the stopped host's image not said in one line: $(cat "$work/stderr")"
  [ "$(find "$work/stopped-host" -type f | wc -l)" -eq 39 ] || fail "a stopped host: not 39 results"
  wait_for_no_host || fail "a stopped host: a host is left"
}

# Statistics files of the wrong length: a --stats FILE one byte longer than
# the record, its first 4096 bytes valid, is refused by apply and never cut
# by analyze; a prefix file of more than a megabyte is put back by apply
# --stats exactly as it was.
case_stats_lengths() {
  expect_ok analyze "$examples/coffee.jpg" --stats "$work/good.stats"
  { cat "$work/good.stats"; printf x; } >"$work/long.stats"
  local before
  before=$(md5sum <"$work/long.stats")
  run apply "$work/gradient.png" -o "$work/by-long.png" --stats "$work/long.stats" --plugin "$pass"
  [ "$code" -eq 1 ] && [ "$(grep -c . "$work/stderr")" -eq 1 ] && grep -qF "4097 bytes, not 4096" "$work/stderr" ||
    fail "apply --stats of 4097 bytes: exit $code: $(cat "$work/stderr")"
  [ ! -e "$work/by-long.png" ] || fail "apply --stats of 4097 bytes wrote a result"
  run analyze "$examples/coffee.jpg" --stats "$work/long.stats" --plugin "$pass"
  [ "$code" -eq 1 ] && grep -qF "is not a statistics file; it is left alone" "$work/stderr" ||
    fail "analyze --stats into 4097 bytes: exit $code: $(cat "$work/stderr")"
  [ "$(md5sum <"$work/long.stats")" = "$before" ] || fail "analyze --stats cut a 4097-byte file"

  head -c 1500000 /dev/urandom >"$stats_file"
  before=$(md5sum <"$stats_file")
  expect_ok apply "$work/gradient.png" -o "$work/by-good.png" --stats "$work/good.stats" --plugin "$pass"
  [ "$(md5sum <"$stats_file")" = "$before" ] || fail "the prefix's file of 1.5 MB was not put back after apply --stats"
  [ -z "$(find "$WINEPREFIX/drive_c" -maxdepth 1 -name 'e11hh33.orvane-*')" ] || fail "a journal was left beside the prefix's file"
}

# SIGTERM at many moments of an apply with a page and a statistics file of
# its own (the host starting, the images in hand, their saves, the page
# made and moved into place): each run ends with 143 (or 0, done before the
# signal), never a crash or a sanitizer's report, and leaves no page's
# hidden folder, no journal, and the prefix's file as it was.
case_stop_points() {
  local -a batch=()
  for i in 1 2 3 4 5 6; do
    cp "$work/photo.png" "$work/s$i.png"
    batch+=("$work/s$i.png")
  done
  expect_ok analyze "$work/gradient.png" --stats "$work/ref.stats"
  printf 'the prefix own' >"$stats_file"
  local before delay ended=0 stopped=0
  before=$(md5sum <"$stats_file")
  for delay in 0.05 0.15 0.25 0.35 0.45 0.55 0.65 0.75 0.85 1.0 1.2 1.4 1.7 2.0; do
    rm -rf "$work/stop-out" "$work/stop-page"
    "$orvane" apply "${batch[@]}" --out-dir "$work/stop-out" --report "$work/stop-page" \
      --stats "$work/ref.stats" --plugin "$pass" --jobs 2 >"$work/stdout" 2>"$work/stderr" &
    local pid=$!
    sleep "$delay"
    kill -TERM "$pid" 2>/dev/null
    wait_bounded "$pid" 60
    case $code in
      0) ended=$((ended + 1)) ;;
      143) stopped=$((stopped + 1)) ;;
      *) fail "SIGTERM after $delay s: exit $code: $(cat "$work/stderr")" ;;
    esac
    if grep -qE 'Sanitizer|runtime error' "$work/stderr"; then
      fail "SIGTERM after $delay s: $(grep -m3 -E 'ERROR|runtime error|#[0-3] ' "$work/stderr")"
    fi
    [ -z "$(find "$work" -maxdepth 1 -name '.stop-page.orvane-*')" ] || fail "SIGTERM after $delay s: the page's hidden folder was left"
    [ -z "$(find "$WINEPREFIX/drive_c" -maxdepth 1 -name '*e11hh33.orvane-*')" ] || fail "SIGTERM after $delay s: a journal or copy was left in the prefix"
    [ "$(md5sum <"$stats_file")" = "$before" ] || fail "SIGTERM after $delay s: the prefix's file was not put back"
    wait_for_no_host || fail "SIGTERM after $delay s: a host is left"
  done
  [ "$stopped" -gt 3 ] || fail "only $stopped of the runs were stopped ($ended ended first)"
}

run_case "$@"
