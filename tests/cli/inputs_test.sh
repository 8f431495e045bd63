#!/usr/bin/env bash
# What the command reads: never what is not a regular file as an image, a
# mask or a statistics file; lists from a file or a pipe; a full disk said in
# the system's words.
#   inputs_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# What is not a regular file is never read as an image, a mask or a
# statistics file (a FIFO would block, a device never end); a list may be a
# pipe, is capped, and is one clear line when it is no list. A stop ends a
# list's read and the check of a long batch at once.
case_lists() {
  mkfifo "$work/fifo"
  mkdir -p "$work/folder"
  local -a table=(
    "it is a FIFO|apply $work/fifo -o $work/out.png"
    "it is a device|apply /dev/zero -o $work/out.png"
    "the mask $work/fifo: it is a FIFO|apply $work/gradient.png --mask $work/fifo -o $work/out.png"
    "not a regular file|apply $work/gradient.png --stats $work/fifo -o $work/out.png"
    "not a regular file|apply $work/gradient.png --stats /dev/zero -o $work/out.png"
    "longer than 64 MiB|apply --from /dev/zero --out-dir $work/o"
    "cannot read the list $work/folder: it is a folder|apply --from $work/folder --out-dir $work/o"
    "the list $work/photo.jpg is not a list of names|apply --from $work/photo.jpg --out-dir $work/o"
  )
  for row in "${table[@]}"; do
    IFS='|' read -r says args <<<"$row"
    # shellcheck disable=SC2086
    timeout 20 "$orvane" $args --plugin "$pass" >"$work/stdout" 2>"$work/stderr"
    code=$?
    [ "$code" -eq 1 ] || fail "orvane $args: exit $code: $(cat "$work/stderr")"
    [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "orvane $args: not one line on stderr: $(cat "$work/stderr")"
    grep -qF -- "$says" "$work/stderr" || fail "orvane $args: said '$(cat "$work/stderr")', wanted '$says'"
    [ ! -e "$work/out.png" ] || { fail "orvane $args: left an output"; rm -f "$work/out.png"; }
  done
  # A file that is no Windows module, given as --plugin, is said to be none.
  run apply "$work/gradient.png" -o "$work/out.png" --plugin "$work/photo.jpg"
  [ "$code" -eq 1 ] && grep -q 'is not a Windows module' "$work/stderr" || fail "a --plugin that is no module: $code $(cat "$work/stderr")"
  # One that is, named without an extension (Windows would look for it with
  # .dll added), loads.
  cp "$pass" "$work/bare-module"
  run apply "$work/gradient.png" -o "$work/out.png" --plugin "$work/bare-module"
  [ "$code" -eq 0 ] || fail "a --plugin without an extension: $code $(cat "$work/stderr")"
  rm -f "$work/out.png"
  # An escape sequence in a name never reaches a terminal raw.
  local esc=$'\033[31mred'
  script -qec "'$orvane' apply '$work/$esc.png' -o '$work/out.png' --plugin '$pass'" /dev/null >"$work/tty.out" 2>&1
  grep -q $'\033\[31m' "$work/tty.out" && fail "an escape sequence in a file name reached the terminal"
  grep -qF '?[31mred.png' "$work/tty.out" || fail "the name with an escape sequence was not shown: $(cat -v "$work/tty.out")"
  # A full disk is said in the system's words, and leaves nothing.
  if [ "$(id -u)" -eq 0 ] && mkdir -p "$work/full" && mount -t tmpfs -o size=256k tmpfs "$work/full" 2>/dev/null; then
    "$py" - "$work/noise.png" <<'PY'
import sys
import numpy as np
from PIL import Image
Image.fromarray(np.random.default_rng(4).integers(0, 256, (600, 800, 3), np.uint8)).save(sys.argv[1])
PY
    run apply "$work/noise.png" -o "$work/full/out.png" --plugin "$pass"
    [ "$code" -eq 1 ] && [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -q 'No space left on device' "$work/stderr" ||
      fail "a full disk: exit $code: $(cat "$work/stderr")"
    [ -z "$(ls -A "$work/full")" ] || fail "a full disk kept a file: $(ls -A "$work/full")"
    # A plot is small: it fails only on a disk with no room at all.
    head -c 300k /dev/zero >"$work/full/filler" 2>/dev/null
    run histogram "$work/gradient.png" -o "$work/full/plot.png"
    [ "$code" -eq 1 ] && [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -q 'No space left on device' "$work/stderr" ||
      fail "a plot onto a full disk: exit $code: $(cat "$work/stderr")"
    [ "$(ls -A "$work/full")" = filler ] || fail "a plot onto a full disk kept a file: $(ls -A "$work/full")"
    ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x120:rate=10:duration=1 "$work/tiny.mp4"
    run match "$work/gradient.png" "$work/tiny.mp4" -o "$work/full/graded.mp4" --plugin "$pass"
    [ "$code" -eq 1 ] && grep -q 'No space left on device' "$work/stderr" ||
      fail "a clip onto a full disk: exit $code: $(cat "$work/stderr")"
    [ "$(ls -A "$work/full")" = filler ] || fail "a clip onto a full disk kept a file: $(ls -A "$work/full")"
    umount "$work/full"
    # A batch filling a disk: every image that does not fit is said to have
    # found it full, in one wording, however its saver put it and whatever
    # another worker's partial file freed by the time it looked.
    mkdir -p "$work/filled" && mount -t tmpfs -o size=6m tmpfs "$work/filled"
    mkdir -p "$work/many"
    "$py" - "$work/many" <<'PY'
import sys
import numpy as np
from PIL import Image
for i in range(16):
    noise = np.random.default_rng(i).integers(0, 256, (400, 600, 3), np.uint8)
    Image.fromarray(noise).save(f"{sys.argv[1]}/n{i:02d}.png")
PY
    run apply "$work"/many/*.png --out-dir "$work/filled" --jobs 8 --plugin "$pass"
    [ "$code" -eq 1 ] || fail "a batch onto a filling disk: exit $code"
    local said
    said=$(grep -c '' "$work/stderr")
    [ "$said" -ge 2 ] && [ "$(grep -c 'No space left on device' "$work/stderr")" -eq "$said" ] ||
      fail "a batch onto a filling disk, not every failure in one wording: $(sed 's/.*: //' "$work/stderr" | sort | uniq -c)"
    umount "$work/filled"
  else
    echo "-- the full-disk case skipped (needs root and tmpfs)"
  fi

  # A list with a byte order mark and blank lines: only the names.
  printf '\xef\xbb\xbf%s\n  \n\t\n%s\n' "$work/gradient.png" "$work/photo.png" >"$work/list.txt"
  expect_ok apply --from "$work/list.txt" --out-dir "$work/listed" --plugin "$pass"
  grep -q '^applied 2 of 2 images$' "$work/stdout" || fail "a list with a mark and blank lines: $(cat "$work/stdout" "$work/stderr")"
  # A FIFO no writer opens: the read waits, and a stop ends it at once.
  local pid sent
  for list in "$work/fifo" -; do
    if [ "$list" = - ]; then
      sleep 30 | "$orvane" apply --from - --out-dir "$work/o" --plugin "$pass" >"$work/stdout" 2>"$work/stderr" &
    else
      "$orvane" apply --from "$list" --out-dir "$work/o" --plugin "$pass" >"$work/stdout" 2>"$work/stderr" &
    fi
    pid=$!
    sleep 1.5
    kill -TERM "$pid" 2>/dev/null
    sent=$(date +%s.%N)
    for _ in $(seq 1 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$pid" 2>/dev/null; then
      fail "--from $list: SIGTERM not honoured while the list was read"
      kill -KILL "$pid"
    fi
    wait "$pid"
    code=$?
    [ "$code" -eq 143 ] || fail "--from $list stopped: exit $code: $(cat "$work/stderr")"
  done
  # A long batch: the check of its outputs against its inputs is no longer
  # than a moment, and a stop during it ends the command at once.
  mkdir -p "$work/many"
  (cd "$work/many" && for i in $(seq 1 20000); do echo "$work/many/$i.png"; done) >"$work/many.txt"
  cp "$work/gradient.png" "$work/many/1.png"
  "$orvane" apply --from "$work/many.txt" --out-dir "$work/many-out" --plugin "$pass" --jobs 1 >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  for _ in $(seq 1 300); do
    grep -q '^\[1/20000\] ' "$work/stdout" && break
    sleep 0.05
  done
  grep -q '^\[1/20000\] ' "$work/stdout" || fail "a long batch did not reach its first image in 15 s"
  kill -TERM "$pid"
  sent=$(date +%s.%N)
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
  wait "$pid"
  code=$?
  local took
  took=$(awk -v a="$sent" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  [ "$code" -eq 143 ] || fail "a stopped long batch: exit $code: $(tail -2 "$work/stderr")"
  awk -v t="$took" 'BEGIN { exit !(t < 5) }' || fail "a long batch took $took s to stop"
  no_leftovers
}

# What is no image or clip among a batch's images (a sidecar, a song) is
# skipped with one line each, and the images are graded; a batch of nothing
# else fails, and one such file alone is said to be none.
case_others() {
  mkdir -p "$work/shoot"
  cp "$work/gradient.png" "$work/shoot/a.png"
  cp "$work/photo.jpg" "$work/shoot/b.jpg"
  echo '<x:xmpmeta xmlns:x="adobe:ns:meta/"/>' >"$work/shoot/a.xmp"
  head -c 4096 /dev/urandom >"$work/shoot/song.mp3"
  run apply "$work"/shoot/* --out-dir "$work/graded" --plugin "$pass"
  [ "$code" -eq 0 ] || fail "a batch with a sidecar: exit $code: $(cat "$work/stderr")"
  grep -qxF "$work/shoot/a.xmp: skipped, not an image or clip" "$work/stdout" || fail "the sidecar was not said: $(cat "$work/stdout")"
  grep -qxF "$work/shoot/song.mp3: skipped, not an image or clip" "$work/stdout" || fail "the song was not said"
  [ -s "$work/graded/a.png" ] && [ -s "$work/graded/b.jpg" ] || fail "the images were not graded"
  [ "$(find "$work/graded" -type f | wc -l)" -eq 2 ] || fail "something else was written: $(ls "$work/graded")"
  # The same through a list.
  printf '%s\n' "$work/shoot/a.xmp" "$work/shoot/a.png" | "$orvane" apply --from - --out-dir "$work/listed" --plugin "$pass" >"$work/stdout" 2>"$work/stderr"
  code=$?
  [ "$code" -eq 0 ] && [ -s "$work/listed/a.png" ] && grep -q 'a.xmp: skipped' "$work/stdout" || fail "a list with a sidecar: $code $(cat "$work/stderr")"
  run apply "$work/shoot/a.xmp" "$work/shoot/song.mp3" --out-dir "$work/none" --plugin "$pass"
  [ "$code" -eq 1 ] && grep -q 'no image to work on' "$work/stderr" || fail "a batch of no images: $code $(cat "$work/stderr")"
  [ ! -e "$work/none" ] || fail "a batch of no images made its folder"
  run apply "$work/shoot/song.mp3" -o "$work/out.png" --plugin "$pass"
  [ "$code" -eq 1 ] && grep -q 'not an image or clip' "$work/stderr" || fail "a song as the image: $code $(cat "$work/stderr")"
}

run_case "$@"
