#!/usr/bin/env bash
# End-to-end tests of the orvane command (dist/orvane): the real host program
# and module under Wine, driven as a user types the command. One case a run,
# each in its own Wine prefix with its own X display (run_in_prefix.sh), so
# cases run in parallel:
#   cli_test.sh CASE
# The fast cases use the pass-through probe filter (every pixel handed back
# unchanged, no pause), so pixels can be compared byte for byte.
set -uo pipefail
case_name=$1
source_dir=${ORVANE_SOURCE:?}
dist=${ORVANE_DIST:?}
orvane=${ORVANE_COMMAND:-$dist/orvane}
probe_dir=${ORVANE_PROBE_DIR:?}
pass=$probe_dir/probe_pass_through.8bf
waits=$probe_dir/probe_waits.8bf
py=/usr/bin/python3
images=$source_dir/tests/cli/images.py
examples=$source_dir/examples
work=${ORVANE_WORK:?}/cli
mkdir -p "$work"
cd "$work" || exit 1
"$py" "$images" make "$work"
stats_file=$WINEPREFIX/drive_c/e11hh33
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Runs orvane; keeps its exit code, stdout and stderr.
run() {
  "$orvane" "$@" >"$work/stdout" 2>"$work/stderr"
  code=$?
}

expect_ok() {
  run "$@"
  [ "$code" -eq 0 ] || fail "orvane $* exited $code: $(cat "$work/stderr")"
}

checksum() { md5sum "$@" 2>/dev/null | awk '{print $1}' | tr '\n' ' '; }

no_leftovers() {
  local left
  left=$(find "$work" "$examples" -name '.*.orvane-*' 2>/dev/null | head -3)
  [ -z "$left" ] || fail "temporary files left behind: $left"
}

# Any path Linux allows: each row is an input name and an output name, made
# under the work folder; the command must read and write them and print them
# as typed.
case_paths() {
  local long=""
  for _ in $(seq 1 6); do long+="a-folder-name-of-fifty-characters-to-make-it-long-/"; done
  local -a rows=(
    "日本/写真.png|日本/出力.png"
    "$long/in.png|$long/out.png"
    "sp ace/it's \$HOME;&(x).png|sp ace/o*u?t\"<a>|b\\c.png"
    "dev/con.png|dev/nul.png"
    "dev/aux.png|dev/com1.tif"
    "dots/trailing.png.|dots/name.png"
    "-dash/-in.png|-dash/-out.png"
    "brackets/in[page=1].png|brackets/out[filter=none].png"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r in out <<<"$row"
    mkdir -p "$work/$(dirname -- "$in")" "$work/$(dirname -- "$out")"
    cp "$work/gradient.png" "$work/$in"
    run apply -o "$work/$out" --plugin "$pass" -- "$work/$in"
    [ "$code" -eq 0 ] || { fail "path '$in' -> '$out': exit $code: $(cat "$work/stderr")"; continue; }
    grep -qF -- "$work/$in -> $work/$out: done" "$work/stdout" || fail "path '$in' not printed as typed: $(cat "$work/stdout")"
    same_pixels "$work/$in" "$work/$out" || fail "path '$out': the pixels changed"
  done
  [ ${#long} -gt 300 ] || fail "the long path is not long"
  # The module's path is the one that crosses into Wine: any name works.
  local module
  for module in "モジュール dir/probe pass.8bf" "q\"uo*te?/a<b>|c.8bf" "con./nul.8bf" "$long$long/p.8bf"; do
    mkdir -p "$work/$(dirname -- "$module")"
    cp "$pass" "$work/$module"
    run apply "$work/gradient.png" -o "$work/by-module.png" --plugin "$work/$module"
    [ "$code" -eq 0 ] || fail "module '$module': exit $code: $(cat "$work/stderr")"
    rm -f "$work/by-module.png"
  done
  # The host's word on a module is said of the module as it was typed, not
  # of the link it was loaded through.
  cp "$probe_dir/probe_not_a_filter.8bf" "$work/q\"uo*te?/not a filter.8bf"
  run apply "$work/gradient.png" -o "$work/by-module.png" --plugin "$work/q\"uo*te?/not a filter.8bf"
  [ "$code" -eq 1 ] && grep -qF "$work/q\"uo*te?/not a filter.8bf is not a filter module" "$work/stderr" ||
    fail "a linked module's failure not said of it as typed: $code $(cat "$work/stderr")"
  run --version --plugin "$work/q\"uo*te?/a<b>|c.8bf"
  grep -qxF "module: $work/q\"uo*te?/a<b>|c.8bf" "$work/stdout" || fail "--version does not name the module as typed: $(cat "$work/stdout")"
  [ -z "$(find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'orvane-names-*' -user "$(id -u)" -newer "$work/gradient.png" 2>/dev/null)" ] ||
    fail "the module's links were left behind"
  # Relative paths from a folder deeper than Windows can name.
  local deep=$work/$long/$long
  mkdir -p "$deep"
  cp "$work/gradient.png" "$deep/rel.png"
  (cd "$deep" && "$orvane" apply rel.png -o out.png --plugin "$pass" >"$work/stdout" 2>"$work/stderr")
  code=$?
  [ "$code" -eq 0 ] && [ -f "$deep/out.png" ] || fail "relative path from a deep folder: $code $(cat "$work/stderr")"
  grep -qF "rel.png -> out.png: done" "$work/stdout" || fail "relative paths not printed as typed: $(cat "$work/stdout")"
  [ -z "$(find "$WINEPREFIX" -name 'out.png')" ] || fail "an output went into the Wine prefix"
  no_leftovers
}

# Host processes still running in this case's prefix.
hosts_left() {
  local n=0 pid
  for pid in $(pgrep -f 'orvane-host\.exe' || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && n=$((n + 1))
  done
  echo "$n"
}

# The same pixels as libvips decodes them (Pillow turns a TIFF by its
# orientation tag).
same_pixels() {
  [ "$(vipsheader -f bands "$1")" = "$(vipsheader -f bands "$2")" ] || [ "$(vipsheader -f bands "$1")" = 1 ] || return 1
  vips subtract "$1" "$2" "$work/difference.v" && vips abs "$work/difference.v" "$work/absolute.v" &&
    [ "$(vips max "$work/absolute.v")" = 0.000000 ]
}

magic() { head -c "$2" "$1" | od -An -tx1 | tr -d ' \n'; }

# What exiftool reads of a file: its colour profile's checksum, or the tags
# a phone's photo carries.
icc_of() { exiftool -b -ICC_Profile -- "$1" | md5sum | cut -d' ' -f1; }
phone_tags() { exiftool -s3 -Make -Artist -DateTimeOriginal -GPSLatitude -- "$1" | tr '\n' '|'; }

# Formats in and out: each row an input, an output, the output's first bytes
# and what must carry over (icc: the profile's bytes; orientation: the tag;
# pixels: the same pixels; alpha: the same transparency) and a note the
# command must give.
case_formats() {
  local -a rows=(
    "photo.jpg|out-jpg.jpg|ffd8ff|icc orientation exif xmp|"
    "photo.png|out-png.png|89504e47|icc orientation pixels|"
    "photo.tif|out-tif.tif|49492a00|icc pixels lzw|"
    "photo.webp|out-webp.webp|52494646|icc orientation pixels|"
    "photo.png|out-tif-from-png.tiff|49492a00|icc pixels|"
    "photo.jpg|out-webp-from-jpg.webp|52494646|icc orientation exif xmp|"
    "photo.bmp|out-bmp.png|89504e47|pixels|"
    "rgba.png|out-rgba.png|89504e47|pixels alpha|"
    "rgba.png|out-rgba.jpg|ffd8ff||JPEG keeps no transparency"
    "grey.png|out-grey.png|89504e47||grey, converted to RGB"
    "deep.png|out-deep.png|89504e47||16-bit, converted to 8-bit"
    "anim.gif|out-gif.png|89504e47||2 frames or pages; only the first is used"
    "photo.heic|out-heic.png|89504e47|icc exif|"
    "photo.heic|out-heic.jpg|ffd8ff|icc orientation exif|"
    "photo.heic|out-heic.heic|000000|icc exif|"
  )
  # A phone's HEIC: what libvips writes from the JPEG, EXIF and profile and all.
  vips copy "$work/photo.jpg" "$work/photo.heic"
  for row in "${rows[@]}"; do
    IFS='|' read -r in out want keeps note <<<"$row"
    run apply "$work/$in" -o "$work/$out" --plugin "$pass"
    [ "$code" -eq 0 ] || { fail "$in -> $out: exit $code: $(cat "$work/stderr")"; continue; }
    local got
    got=$(magic "$work/$out" $((${#want} / 2)))
    [ "$got" = "$want" ] || fail "$out starts with $got, not $want"
    for k in $keeps; do
      case $k in
        icc) [ "$(icc_of "$work/$out")" = "$(icc_of "$work/$in")" ] || fail "$out: the colour profile changed" ;;
        orientation)
          [ "$("$py" "$images" orientation "$work/$out")" = 6 ] || fail "$out: the orientation tag is gone"
          [ "$("$py" "$images" size "$work/$out")" = "96 64" ] || fail "$out: the pixels were turned" ;;
        pixels) same_pixels "$work/$in" "$work/$out" || fail "$out: the pixels changed" ;;
        alpha) "$py" "$images" alpha "$work/$in" "$work/$out" || fail "$out: the transparency changed" ;;
        exif) [ "$(phone_tags "$work/$out")" = "$(phone_tags "$work/$in")" ] || fail "$out: the EXIF changed: $(phone_tags "$work/$out")" ;;
        xmp) grep -qaF 'dc:source="orvane-test-xmp"' "$work/$out" || fail "$out: the XMP is gone" ;;
        lzw) [ "$(exiftool -s3 -Compression -- "$work/$out")" = LZW ] || fail "$out: not LZW as its input" ;;
      esac
    done
    if [ -n "$note" ]; then
      grep -qF -- "$note" "$work/stdout" || fail "$in -> $out: no note '$note': $(cat "$work/stdout")"
    fi
  done
  # What the command writes, it reads back, in every format it writes.
  local ext
  for ext in jpg jpeg png tif tiff webp heic heif avif jxl gif; do
    run apply "$work/photo.png" -o "$work/round.$ext" --plugin "$pass"
    [ "$code" -eq 0 ] || { fail "writing .$ext: exit $code: $(cat "$work/stderr")"; continue; }
    run apply "$work/round.$ext" -o "$work/round-$ext.png" --plugin "$pass"
    [ "$code" -eq 0 ] || fail "reading back .$ext: exit $code: $(cat "$work/stderr")"
  done
  [ "$(exiftool -s3 -FileType "$work/round.avif")" = AVIF ] || fail ".avif is not AVIF: $(exiftool -s3 -FileType "$work/round.avif")"
  # --quality and --lossless: each row the options, the output, and the
  # note the command must give ('' for none); a low quality makes a smaller
  # file than the default, a lossless one the input's pixels.
  local -a coded=(
    "--quality 10|q.jpg|"
    "--quality 10|q.webp|"
    "--quality 10|q.avif|"
    "--lossless|l.webp|"
    "--lossless|l.jxl|"
    "--lossless|l.avif|"
    "--lossless|l.heic|"
    "--quality 10|q.png|PNG is lossless; --quality is not used"
    "--lossless|l.jpg|JPEG has no lossless coding; written at quality 95"
  )
  for row in "${coded[@]}"; do
    IFS='|' read -r options out note <<<"$row"
    # shellcheck disable=SC2086
    run apply "$work/gradient.png" -o "$work/$out" --plugin "$pass" $options
    [ "$code" -eq 0 ] || { fail "$options -> $out: exit $code: $(cat "$work/stderr")"; continue; }
    case $options in
      --lossless) [ -n "$note" ] || same_pixels "$work/gradient.png" "$work/$out" || fail "$out: --lossless changed the pixels" ;;
      --quality*)
        [ -n "$note" ] || [ "$(stat -c %s "$work/$out")" -lt "$(stat -c %s "$work/round.${out##*.}")" ] ||
          fail "$out at --quality 10 is no smaller than at the default" ;;
    esac
    if [ -n "$note" ]; then
      grep -qF -- "$out: $note" "$work/stdout" || fail "$options -> $out: no note '$note': $(cat "$work/stdout")"
    fi
  done
  # PNG at the size libpng's adaptive filtering gives.
  "$py" - "$work/big.png" <<'PY'
import sys
import numpy as np
from PIL import Image
y, x = np.mgrid[0:600, 0:800]
a = np.dstack([(x * 255 // 800), (y * 255 // 600), ((x + y) % 256)]).astype(np.uint8)
a = np.clip(a.astype(int) + np.random.default_rng(1).integers(-6, 7, a.shape), 0, 255).astype(np.uint8)
Image.fromarray(a).save(sys.argv[1])
PY
  expect_ok apply "$work/big.png" -o "$work/big-out.png" --plugin "$pass"
  vips copy "$work/big.png" "$work/big-vips.png[filter=all]"
  local ours theirs
  ours=$(stat -c %s "$work/big-out.png")
  theirs=$(stat -c %s "$work/big-vips.png")
  awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a <= b * 1.05 && a >= b * 0.95) }' || fail "PNG of $ours bytes, libpng's filtering gives $theirs"
  no_leftovers
}

# Each failure: one line on stderr saying what, a non-zero exit (2 for usage),
# no output, the inputs and the statistics file as they were.
case_failures() {
  ln -sf gradient.png "$work/link.png"
  mkdir -p "$work/folder.png"
  cp "$work/gradient.png" "$work/other.png"
  head -c 1000 /dev/zero >"$work/short.stats"
  mkdir -p "$work/pipe" && mkfifo "$work/pipe/fifo.png"
  ln -sf /dev/null "$work/null.stats"
  ln -sf /dev/null "$work/null.png"
  ln -sf "$stats_file" "$work/statistics-link.png"
  expect_ok analyze "$work/gradient.png"
  [ -s "$stats_file" ] || fail "no statistics file after analyze"
  local before statistics_before
  before=$(checksum "$examples"/* "$work"/*.png "$work"/*.jpg)
  statistics_before=$(checksum "$stats_file")
  local -a table=(
    "1|cannot read $work/broken.png|analyze $work/broken.png"
    "1|No such file|analyze $work/missing.png"
    "1|cannot read $work/truncated.png|match $work/gradient.png $work/truncated.png -o $work/out.png"
    "1|cannot read $work/corrupt.jpg: damaged or truncated (Corrupt JPEG data|match $work/gradient.png $work/corrupt.jpg -o $work/out.png"
    "1|cannot read $work/corrupt.jxl: damaged or truncated|match $work/gradient.png $work/corrupt.jxl -o $work/out.png"
    "1|cannot use $work/huge.svg: an image of 100000000 x 1 pixels|match $work/gradient.png $work/huge.svg -o $work/out.png"
    "1|cannot read $work/huge-box.svg: its header holds a size|analyze $work/huge-box.svg"
    "1|cannot read the mask|match $work/gradient.png $work/other.png --mask $work/broken.png -o $work/out.png"
    "1|is 10 x 10, the image 96 x 64|apply $work/gradient.png --mask $work/small_mask.png -o $work/out.png"
    "1|nothing selected|apply $work/gradient.png --mask $work/empty_mask.png -o $work/out.png"
    "1|nothing selected|analyze $work/gradient.png --mask $work/empty_mask.png"
    "1|would replace the input|apply $work/gradient.png -o $work/gradient.png"
    "1|would replace the input|apply $work/link.png -o $work/gradient.png"
    "1|would replace the input|match $work/other.png $work/gradient.png -o $work/other.png"
    "1|would replace the input|apply $work/gradient.png --mask $work/left_mask.png -o $work/left_mask.png"
    "1|statistics file|apply $work/gradient.png -o $work/statistics-link.png"
    "1|would both be|apply $work/gradient.png $work/gradient.png --out-dir $work/twice"
    "1|there is no folder|apply $work/gradient.png -o $work/nowhere/out.png"
    "1|it is a folder|apply $work/gradient.png -o $work/folder.png"
    "1|cannot load the filter module|apply $work/gradient.png -o $work/out.png --plugin $work/none.8bf"
    "1|$work/gradient.png|apply $work/gradient.png -o $work/out.png --plugin $work/gradient.png"
    "1|cannot load the filter module $work/folder.png: it is a folder|apply $work/gradient.png -o $work/out.png --plugin $work/folder.png"
    "1|cannot load the filter module $probe_dir/Orvane.8bf: no such file|apply $work/gradient.png -o $work/out.png --host $probe_dir/orvane-host-video-editor.exe"
    "1|cannot find the host program|apply $work/gradient.png -o $work/out.png --host $work/none.exe"
    "1|damaged or not one that analyze wrote|apply $work/gradient.png -o $work/out.png --stats $work/short.stats"
    "1|it is a device (through a link)|apply $work/gradient.png -o $work/null.png"
    "1|it is a FIFO|apply $work/gradient.png -o $work/pipe/fifo.png"
    "1|exists and is not a statistics file|analyze $work/gradient.png --stats $work/photo.jpg"
    "1|it is a device (through a link)|analyze $work/gradient.png --stats $work/null.stats"
    "1|would be one file|match $work/gradient.png $work/other.png -o $work/same.png --stats $work/same.png"
    "2|-o - would be standard output|apply $work/gradient.png -o -"
    "2|.pdf is not a format orvane writes (it writes .jpg,|apply $work/gradient.png -o $work/out.pdf"
    "2|.jgp is not a format orvane writes|match $work/gradient.png $work/other.png -o $work/out.jgp"
    "2|no extension to choose a format by|apply $work/gradient.png -o $work/out"
    "2|.svg is not a format orvane writes|histogram $work/gradient.png -o $work/plot.svg"
    "2|.ico is not a format orvane writes|apply $work/gradient.png -o $work/out.ico"
    "2|.bmp is not a format orvane writes|apply $work/gradient.png $work/photo.bmp --out-dir $work/made/bmp"
    "1|cannot read $work/broken.png|apply $work/broken.png --out-dir $work/made/a/b"
    "2|needs either -o OUTPUT or --out-dir DIR|apply $work/gradient.png"
    "2|with several images needs --out-dir|apply $work/gradient.png $work/grey.png -o $work/out.png"
    "2|-o given twice|apply $work/gradient.png -o $work/out.png -o $work/out2.png"
    "2|analyze does not take -o|analyze $work/gradient.png -o $work/out.png"
    "2|histogram does not take --mask|histogram $work/gradient.png --mask $work/left_mask.png -o $work/out.png"
    "2|unknown option '--bogus'|match a b -o c --bogus"
    "2|unknown command|transmogrify $work/gradient.png"
  )
  for row in "${table[@]}"; do
    IFS='|' read -r want says args <<<"$row"
    # shellcheck disable=SC2086
    run $args
    [ "$code" -eq "$want" ] || fail "orvane $args: exit $code, wanted $want"
    [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "orvane $args: not one line on stderr: $(cat "$work/stderr")"
    grep -qF -- "$says" "$work/stderr" || fail "orvane $args: said '$(cat "$work/stderr")', wanted '$says'"
    [ ! -e "$work/out.png" ] || { fail "orvane $args: left an output"; rm -f "$work/out.png"; }
  done
  # Windows without a display: said at once.
  for args in "about" "analyze $work/gradient.png --dialog"; do
    # shellcheck disable=SC2086
    env -u DISPLAY "$orvane" $args >"$work/stdout" 2>"$work/stderr"
    code=$?
    [ "$code" -eq 1 ] && grep -q 'needs a display' "$work/stderr" || fail "orvane $args without a display: $code $(cat "$work/stderr")"
  done
  [ "$(checksum "$examples"/* "$work"/*.png "$work"/*.jpg)" = "$before" ] || fail "an input changed"
  [ "$(checksum "$stats_file")" = "$statistics_before" ] || fail "a failed run replaced the statistics"
  [ ! -e "$work/twice" ] || fail "a refused batch left its output folder"
  [ ! -e "$work/made" ] || fail "a failed batch left the output folders it made"
  [ -z "$(find "$work" -maxdepth 1 -name 'out.*')" ] || fail "a refused format was written"
  expect_ok apply "$work/gradient.png" --out-dir "$work/deep/er/out" --plugin "$pass"
  [ -s "$work/deep/er/out/gradient.png" ] || fail "--out-dir was not made as mkdir -p does"
  [ -p "$work/pipe/fifo.png" ] && [ -L "$work/null.stats" ] && [ -c /dev/null ] || fail "a refused output's path was replaced"
  [ ! -e "$work/-" ] && [ ! -e "$work/same.png" ] || fail "a refused run wrote a file"
  # A link is written through to its target, which keeps its permissions.
  cp "$work/photo.png" "$work/target.png"
  chmod 600 "$work/target.png"
  ln -sf target.png "$work/out-link.png"
  expect_ok apply "$work/gradient.png" -o "$work/out-link.png" --plugin "$pass"
  [ -L "$work/out-link.png" ] && same_pixels "$work/gradient.png" "$work/target.png" || fail "the link was not written through"
  [ "$(stat -c %a "$work/target.png")" = 600 ] || fail "the replaced file lost its permissions"
  no_leftovers
}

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

# Make the cat look like the coffee: each plane's distribution must come much
# closer to the reference's than it was.
case_match() {
  local before
  before=$(checksum "$examples"/*)
  expect_ok match "$examples/coffee.jpg" "$examples/chelsea.png" -o "$work/matched.png"
  cat "$work/stdout"
  grep -qF "$examples/chelsea.png now follows the colours of $examples/coffee.jpg: $work/matched.png" "$work/stdout" || fail "match did not say what it did"
  read -r r0 g0 b0 < <("$py" "$images" cdf "$examples/chelsea.png" "$examples/coffee.jpg")
  read -r r1 g1 b1 < <("$py" "$images" cdf "$work/matched.png" "$examples/coffee.jpg")
  echo "distance to the reference before: $r0 $g0 $b0; after: $r1 $g1 $b1"
  for pair in "$r0 $r1" "$g0 $g1" "$b0 $b1"; do
    read -r was now <<<"$pair"
    awk -v w="$was" -v n="$now" 'BEGIN { exit !(n < w / 4) }' || fail "a plane did not follow the reference ($was -> $now)"
  done
  [ "$(checksum "$examples"/*)" = "$before" ] || fail "an input changed"
  no_leftovers
}

# Only the selection counts: Apply after analysing the left half of a photo
# through a mask gives what it gives after analysing that half cut out, and
# something else than after analysing the whole photo.
case_masked() {
  "$py" - "$examples/coffee.jpg" "$work" <<'PY'
import sys
import numpy as np
from PIL import Image
a = np.asarray(Image.open(sys.argv[1]).convert("RGB"))
h, w, _ = a.shape
Image.fromarray(a).save(f"{sys.argv[2]}/coffee.png")
Image.fromarray(np.ascontiguousarray(a[:, : w // 2])).save(f"{sys.argv[2]}/left.png")
mask = np.full((h, w), 128, np.uint8)  # exactly half selected is not selected
mask[:, : w // 2] = 129
Image.fromarray(mask, "L").save(f"{sys.argv[2]}/coffee_left_mask.png")
# A cut-out: the left half opaque, the rest transparent black.
cut = np.zeros((h, w, 4), np.uint8)
cut[:, : w // 2, :3] = a[:, : w // 2]
cut[:, : w // 2, 3] = 255
cut[:, w // 2 :, 3] = 128  # exactly half opaque is not counted
Image.fromarray(cut, "RGBA").save(f"{sys.argv[2]}/cutout.png")
PY
  expect_ok analyze "$work/coffee.png" --mask "$work/coffee_left_mask.png"
  grep -qF "statistics file: $stats_file" "$work/stdout" || fail "not the prefix's statistics file: $(cat "$work/stdout")"
  expect_ok apply "$examples/chelsea.png" -o "$work/masked.png"
  expect_ok analyze "$work/left.png"
  expect_ok apply "$examples/chelsea.png" -o "$work/cut.png"
  expect_ok analyze "$work/coffee.png"
  expect_ok apply "$examples/chelsea.png" -o "$work/whole.png"
  # Transparency is a selection: the cut-out's transparent half counts as
  # nothing, however black it is.
  expect_ok analyze "$work/cutout.png"
  expect_ok apply "$examples/chelsea.png" -o "$work/alpha.png"
  "$py" - "$work/alpha.png" "$work/cut.png" <<'PY' || fail "transparent pixels were counted"
import sys
import numpy as np
from PIL import Image
alpha, cut = (np.asarray(Image.open(p).convert("RGB")).astype(int) for p in sys.argv[1:])
print(f"cut-out vs cut out: {np.abs(alpha - cut).mean():.3f} levels")
sys.exit(0 if np.abs(alpha - cut).mean() < 0.5 else 1)
PY
  "$py" - "$work" <<'PY' || fail "the masked analysis did not count only the selection"
import sys
import numpy as np
from PIL import Image
load = lambda n: np.asarray(Image.open(f"{sys.argv[1]}/{n}.png").convert("RGB")).astype(int)
masked, cut, whole = load("masked"), load("cut"), load("whole")
same = np.abs(masked - cut).mean()
other = np.abs(masked - whole).mean()
print(f"masked vs cut out: {same:.3f} levels; masked vs whole: {other:.3f} levels")
sys.exit(0 if same < 0.5 and other > 5 * max(same, 1) else 1)
PY
}

# The module's own result codes, each in words, each leaving nothing behind.
case_module_codes() {
  rm -f "$stats_file"
  run apply "$work/gradient.png" -o "$work/out.png"
  [ "$code" -eq 1 ] && grep -q 'statistics file not found: run analyze first' "$work/stderr" || fail "apply without statistics: $code $(cat "$work/stderr")"
  [ ! -e "$work/out.png" ] || fail "apply without statistics left an output"

  head -c 1000 /dev/zero >"$stats_file"
  run apply "$work/gradient.png" -o "$work/out.png"
  [ "$code" -eq 1 ] && grep -q 'damaged' "$work/stderr" || fail "damaged statistics: $code $(cat "$work/stderr")"
  [ ! -e "$work/out.png" ] || fail "apply with damaged statistics left an output"

  rm -f "$stats_file"
  mkdir "$stats_file"
  run analyze "$work/gradient.png"
  [ "$code" -eq 1 ] && grep -q 'could not write the statistics file' "$work/stderr" || fail "unwritable statistics: $code $(cat "$work/stderr")"
  rmdir "$stats_file"

  # In a host that names itself a video editor the module runs no pass: the
  # image is written as it was, and the line says so.
  expect_ok analyze "$work/photo.png"
  expect_ok apply "$work/gradient.png" -o "$work/unchanged.png" --plugin "$dist/Orvane.8bf" \
    --host "$probe_dir/orvane-host-video-editor.exe"
  grep -q ': done (.*); the module ran no pass, so the image is unchanged$' "$work/stdout" || fail "no word of the pass not run: $(cat "$work/stdout")"
  same_pixels "$work/gradient.png" "$work/unchanged.png" || fail "the image the module left alone was not written as it was"
  # So too with a colour profile: not by way of sRGB, which would round the
  # values and clip the colours beyond it (this one's are all beyond).
  vips icc_transform "$examples/chelsea.png" "$work/p3-tag.png" p3 --embedded --intent relative
  "$py" - "$work/p3-tag.png" "$work/p3-vivid.png" <<'PY'
import sys
import numpy as np
from PIL import Image
icc = Image.open(sys.argv[1]).info["icc_profile"]
a = np.zeros((32, 96, 3), np.uint8)
a[:, :32, 0] = 255; a[:, 32:64, 1] = 255; a[:, 64:, 2] = 255
a[:, :, :] = (a.astype(int) * np.linspace(0.5, 1, 32)[:, None, None]).astype(np.uint8)
Image.fromarray(a).save(sys.argv[2], icc_profile=icc)
PY
  expect_ok apply "$work/p3-vivid.png" -o "$work/p3-unchanged.png" --plugin "$dist/Orvane.8bf" \
    --host "$probe_dir/orvane-host-video-editor.exe"
  same_pixels "$work/p3-vivid.png" "$work/p3-unchanged.png" || fail "the P3 image the module left alone was not written as it was"
  # Nor does it analyze there: the prefix's statistics are another image's,
  # so none are kept as this one's.
  local own
  own=$(checksum "$stats_file")
  expect_ok analyze "$work/gradient.png" --stats "$work/none.stats" --plugin "$dist/Orvane.8bf" \
    --host "$probe_dir/orvane-host-video-editor.exe"
  grep -qF "$work/gradient.png: the module ran no pass, so nothing was analyzed" "$work/stdout" || fail "an analysis not run was said to be done: $(cat "$work/stdout")"
  [ ! -e "$work/none.stats" ] || fail "the statistics of another image were kept as those of an analysis not run"
  [ "$(checksum "$stats_file")" = "$own" ] || fail "the statistics file changed though no analysis ran"
}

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

# Photos of one name in different folders in one run: their folders kept
# under --out-dir, or each result named with a suffix beside its image; the
# same names for --skip-existing, the lines, a series and the page; what
# cannot be named refused before any run.
case_naming() {
  mkdir -p shoot/day1 shoot/day2 shoot/bad
  cp gradient.png shoot/day1/a.png
  cp photo.png shoot/day2/a.png
  cp broken.png shoot/bad/a.png
  cp grey.png shoot/day1/a-x.png
  printf '%s\n' shoot/day1/a.png "$work/shoot/day2/a.png" >absolute.txt
  local before
  before=$(find shoot -type f | sort | xargs md5sum)
  local -a table=(
    "2|$work/shoot/day1/a.png is an absolute path|apply $work/shoot/day1/a.png --out-dir kept --keep-folders"
    "2|../cli/shoot/day1/a.png goes out of it through '..'|apply shoot/day2/a.png ../cli/shoot/day1/a.png --out-dir kept --keep-folders"
    "1|$work/shoot/day2/a.png is an absolute path|apply --from absolute.txt --out-dir kept --keep-folders"
    "2|--keep-folders keeps the images' folders under --out-dir|apply shoot/day1/a.png --suffix x --keep-folders"
    "2|--suffix takes no '/'|apply shoot/day1/a.png --suffix a/b"
    "2|--suffix names each result after its image|apply shoot/day1/a.png -o out.png --suffix x"
    "1|would both be kept/a.png|apply shoot/day1/a.png shoot/day2/a.png --out-dir kept"
    "1|would both be kept/shoot/day1/a.png|apply shoot/day1/a.png ./shoot//day1/a.png --out-dir kept --keep-folders"
    "1|would replace the input shoot/day1/a-x.png|apply shoot/day1/a.png shoot/day1/a-x.png --suffix x"
  )
  for row in "${table[@]}"; do
    IFS='|' read -r want says args <<<"$row"
    # shellcheck disable=SC2086
    run $args --plugin "$pass"
    [ "$code" -eq "$want" ] || fail "orvane $args: exit $code, wanted $want: $(cat "$work/stderr")"
    grep -qF -- "$says" "$work/stderr" || fail "orvane $args: said '$(cat "$work/stderr")', wanted '$says'"
  done
  [ ! -e kept ] || fail "a refused run left the output folders it made"
  [ "$(find shoot -type f | sort | xargs md5sum)" = "$before" ] || fail "a refused run changed or added a file beside the images"

  # Folders kept: each made as --out-dir is, and those nothing was written
  # in taken away again.
  run apply shoot/day1/a.png shoot/bad/a.png shoot/day2/a.png --out-dir graded/deep --keep-folders --plugin "$pass"
  [ "$code" -eq 1 ] || fail "--keep-folders with a broken image: exit $code: $(cat "$work/stderr")"
  local day
  for day in day1 day2; do
    grep -qF "shoot/$day/a.png -> graded/deep/shoot/$day/a.png: done" "$work/stdout" || fail "--keep-folders: no line for $day: $(cat "$work/stdout")"
    same_pixels "shoot/$day/a.png" "graded/deep/shoot/$day/a.png" || fail "--keep-folders: no result for $day"
  done
  [ ! -e graded/deep/shoot/bad ] || fail "--keep-folders left the folder of the image that failed"

  # A suffix beside the images, then under --out-dir with their folders; a
  # run again skips what the first wrote.
  expect_ok apply shoot/day1/a.png shoot/day2/a.png --suffix graded --plugin "$pass"
  expect_ok match shoot/day1/a.png shoot/day1/a.png shoot/day2/a.png --suffix v2 --out-dir sv --keep-folders --plugin "$pass"
  for day in day1 day2; do
    same_pixels "shoot/$day/a.png" "shoot/$day/a-graded.png" || fail "--suffix: no result for $day"
    same_pixels "shoot/$day/a.png" "sv/shoot/$day/a-v2.png" || fail "--suffix with --keep-folders: no result for $day"
  done
  expect_ok apply shoot/day1/a.png shoot/day2/a.png shoot/day1/a-x.png --suffix graded --skip-existing --plugin "$pass"
  grep -q '^applied 1 of 3 images, 2 skipped (outputs existed)$' "$work/stdout" || fail "--skip-existing with --suffix: $(cat "$work/stdout")"
  [ -s shoot/day1/a-x-graded.png ] || fail "--skip-existing with --suffix: the missing result was not made"

  # A series and its page name the results as the batch does.
  expect_ok apply --series shoot/day1/a.png shoot/day2/a.png --out-dir series --keep-folders --suffix s \
    --report page --plugin "$pass"
  for day in day1 day2; do
    [ -s "series/shoot/$day/a-s.png" ] || fail "--series with --keep-folders: no result for $day"
    grep -qF "shoot/$day/a.png → series/shoot/$day/a-s.png" page/index.html || fail "the page does not name the result for $day"
  done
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
  grep -q 'of 3 done, .* images/s, about .* s left' "$work/tty.out" || fail "no progress line on a terminal: $(cat "$work/tty.out")"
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

# Processes of this case's prefix whose name matches PATTERN (pgrep -f with
# FULL: their whole command line); no other run's.
prefix_pids() {
  local pid
  for pid in $(pgrep ${2:+-f} "$1" || true); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}

# Waits until COUNT hosts of this prefix have MODULE loaded (they have met
# the wineserver and hold their image), up to a minute; their ids on stdout.
wait_for_loaded_hosts() {
  local count=$1 module=$2 pid loaded
  for _ in $(seq 1 1200); do
    loaded=()
    for pid in $(prefix_pids 'orvane-host\.exe' full); do
      grep -qF -- "$module" "/proc/$pid/maps" 2>/dev/null && loaded+=("$pid")
    done
    [ "${#loaded[@]}" -ge "$count" ] && { echo "${loaded[*]}"; return 0; }
    sleep 0.05
  done
  return 1
}

# Waits up to LIMIT seconds for the command PID to end, its status in $code;
# one that does not end is said and killed.
wait_bounded() {
  local pid=$1 limit=$2
  for _ in $(seq 1 $((limit * 20))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the command did not end within $limit s: $(cat "$work/stdout" "$work/stderr")"
    kill -KILL "$pid"
  fi
  wait "$pid"
  code=$?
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

# A prefix named relative to the current folder is made there, once, and the
# statistics file is reported inside it; --host runs another copy of the host.
case_prefix() {
  cp "$dist/orvane-host.exe" "$work/another-host.exe"
  (cd "$work" && WINEPREFIX=new-prefix "$orvane" analyze gradient.png --plugin "$pass" \
    --host another-host.exe >"$work/stdout" 2>"$work/stderr")
  code=$?
  [ "$code" -eq 0 ] || fail "a new relative prefix: exit $code: $(cat "$work/stderr")"
  grep -qxF "orvane: setting up the Wine prefix $work/new-prefix (once)" "$work/stderr" || fail "the new prefix was not announced: $(cat "$work/stderr")"
  [ -d "$work/new-prefix/drive_c" ] || fail "no prefix made in the current folder"
  grep -qF "statistics file: $work/new-prefix/drive_c/e11hh33" "$work/stdout" || fail "not the new prefix's statistics file: $(cat "$work/stdout")"
  (cd "$work" && WINEPREFIX=new-prefix "$orvane" --version >"$work/stdout" 2>"$work/stderr")
  [ ! -s "$work/stderr" ] || fail "the prefix was announced again: $(cat "$work/stderr")"
  # Two first runs at once set a prefix up once; the second waits and says so.
  local first second
  WINEPREFIX=$work/shared-prefix "$orvane" analyze "$work/gradient.png" --plugin "$pass" >"$work/a.out" 2>"$work/a.err" &
  first=$!
  WINEPREFIX=$work/shared-prefix "$orvane" analyze "$work/gradient.png" --plugin "$pass" >"$work/b.out" 2>"$work/b.err" &
  second=$!
  wait "$first" || fail "the first of two first runs failed: $(cat "$work/a.err")"
  wait "$second" || fail "the second of two first runs failed: $(cat "$work/b.err")"
  local setups
  setups=$(cat "$work/a.err" "$work/b.err" | grep -c '^orvane: setting up the Wine prefix')
  [ "$setups" -eq 1 ] || fail "two first runs set the prefix up $setups times"
  cat "$work/a.err" "$work/b.err" | grep -q 'waiting for another run to finish setting up the Wine prefix' ||
    fail "the run that waited for the set-up did not say so: $(cat "$work/a.err" "$work/b.err")"
  WINEPREFIX=$work/shared-prefix wineserver -k 2>/dev/null || true
  grep -q '^orvane ' "$work/stdout" && grep -q 'Orvane.8bf' "$work/stdout" || fail "--version: $(cat "$work/stdout")"
  WINEPREFIX=$work/new-prefix wineserver -k 2>/dev/null || true
}

# The module's dialog through the command, as a user answers it under Xvfb:
# the mode the user chose is the one reported, and only an Apply writes.
dialog_window() {
  local w=
  for _ in $(seq 1 200); do
    w=$(xdotool search --onlyvisible --class orvane-host 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  sleep 0.5
  # No window manager: keys go to the window under the pointer.
  [ -n "$w" ] && xdotool mousemove --window "$w" 5 5
  echo "$w"
}

# Clicks the Analyze button: where the template puts it, in the window's
# own proportions.
click_analyze() {
  local w=$1 WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool mousemove --window "$w" $((WIDTH * 84 / 263)) $((HEIGHT * 64 / 236)) click 1
  sleep 0.3
}

case_dialog() {
  expect_ok analyze "$work/photo.png"
  local analysed w
  analysed=$(checksum "$stats_file")
  "$orvane" apply "$work/gradient.png" -o "$work/chosen-apply.png" --dialog >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  w=$(dialog_window)
  [ -n "$w" ] || fail "no dialog opened"
  xdotool key Return
  wait "$pid" || fail "apply --dialog, OK: $(cat "$work/stderr")"
  grep -q 'done (.*), Apply as chosen in the dialog$' "$work/stdout" || fail "the chosen Apply not reported: $(cat "$work/stdout")"
  [ -s "$work/chosen-apply.png" ] || fail "apply --dialog, OK: no output"

  "$orvane" apply "$work/gradient.png" -o "$work/chosen-analyze.png" --dialog >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  w=$(dialog_window)
  [ -n "$w" ] || fail "no dialog opened"
  click_analyze "$w"
  xdotool key Return
  wait "$pid" || fail "apply --dialog, Analyze chosen: $(cat "$work/stderr")"
  grep -qF "$work/gradient.png: analyzed, as chosen in the dialog; nothing written" "$work/stdout" || fail "the chosen Analyze not reported: $(cat "$work/stdout")"
  [ ! -e "$work/chosen-analyze.png" ] || fail "an Analyze chosen in the dialog wrote an output"
  [ "$(checksum "$stats_file")" != "$analysed" ] || fail "the Analyze chosen in the dialog did not analyze"

  "$orvane" apply "$work/gradient.png" -o "$work/cancelled.png" --dialog >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  w=$(dialog_window)
  [ -n "$w" ] || fail "no dialog opened"
  xdotool key Escape
  wait "$pid"
  code=$?
  [ "$code" -eq 1 ] && grep -q 'cancelled' "$work/stderr" || fail "a cancelled dialog: exit $code: $(cat "$work/stderr")"
  [ ! -e "$work/cancelled.png" ] || fail "a cancelled dialog wrote an output"

  "$orvane" about >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  w=$(dialog_window)
  [ -n "$w" ] || fail "no about box opened"
  xdotool key Return
  wait "$pid" || fail "about: $(cat "$work/stderr")"
  no_leftovers
}

case_histogram() {
  expect_ok histogram "$examples/coffee.jpg" "$examples/chelsea.png" -o "$work/plot.png"
  [ "$("$py" "$images" size "$work/plot.png")" = "1072 418" ] || fail "plot has the wrong size"
  "$py" - "$work/plot.png" <<'PY' || fail "the plot lacks a plane's bars"
import sys
import numpy as np
from PIL import Image
a = np.asarray(Image.open(sys.argv[1]).convert("RGB")).reshape(-1, 3)
colours = [(210, 40, 40), (40, 160, 60), (40, 80, 210)]
sys.exit(0 if all((a == c).all(axis=1).sum() > 500 for c in colours) else 1)
PY
}

# Colour profiles: the reference and the images are matched in sRGB, so a
# Display P3 or ProPhoto RGB photo's result, seen in sRGB, is as close to an
# sRGB reference as the same photo's in sRGB is, one image at a time and in
# a series; each result keeps its own profile. --raw-values matches code
# values as they are, and with them the P3 photo's result misses.
case_colour() {
  local prophoto=/usr/share/color/icc/colord/ProPhotoRGB.icc
  [ -f "$prophoto" ] || { fail "no $prophoto (colord-data)"; return; }
  mkdir -p "$work/in"
  # chelsea.png carries an sRGB profile of its own: sRGB already.
  cp "$examples/chelsea.png" "$work/in/srgb.png"
  vips icc_transform "$examples/chelsea.png" "$work/in/p3.png" p3 --embedded --intent relative
  vips icc_transform "$examples/chelsea.png" "$work/in/prophoto.tif" "$prophoto" --embedded \
    --intent relative --depth 16
  expect_ok analyze "$examples/coffee.jpg" --stats "$work/coffee.stats"
  expect_ok apply --stats "$work/coffee.stats" "$work/in/srgb.png" "$work/in/p3.png" \
    "$work/in/prophoto.tif" --out-dir "$work/one" --report "$work/page"
  ! grep -qi 'profile' "$work/stdout" || fail "a note on a profile lcms takes: $(cat "$work/stdout")"
  expect_ok apply --stats "$work/coffee.stats" --series "$work/in/srgb.png" "$work/in/p3.png" \
    "$work/in/prophoto.tif" --out-dir "$work/series"
  expect_ok apply --stats "$work/coffee.stats" --raw-values "$work/in/p3.png" -o "$work/p3-raw.png"
  local reference
  reference=$("$py" "$images" means "$examples/coffee.jpg")
  # Per plane, how far a result's mean in sRGB is from the reference's.
  misses() {
    local got
    got=$("$py" "$images" means "$1")
    awk -v a="$got" -v b="$reference" 'BEGIN { split(a, x); split(b, y)
      for (p = 1; p <= 3; p++) { d = x[p] - y[p]; printf "%.2f ", d < 0 ? -d : d } }'
  }
  local folder name off
  for folder in one series; do
    local base
    base=$(misses "$work/$folder/srgb.png")
    for name in p3.png prophoto.tif; do
      off=$(misses "$work/$folder/$name")
      echo "$folder/$name misses the reference by $off (the sRGB image's by $base)"
      awk -v a="$off" -v b="$base" 'BEGIN { split(a, x); split(b, y)
        for (p = 1; p <= 3; p++) if (x[p] > y[p] + 1.5) exit 1 }' ||
        fail "$folder/$name was not matched in sRGB: off by $off, the sRGB image by $base"
      [ "$(icc_of "$work/$folder/$name")" = "$(icc_of "$work/in/$name")" ] || fail "$folder/$name lost its profile"
    done
  done
  # The page shows what was matched: the P3 photo before and after as the
  # sRGB one (its thumbnails carry no profile, so they are sRGB's values).
  local side
  for side in before after; do
    reference=$("$py" "$images" means "$work/page/img/0001-$side.jpg")
    off=$(misses "$work/page/img/0002-$side.jpg")
    awk -v a="$off" 'BEGIN { split(a, x); for (p = 1; p <= 3; p++) if (x[p] > 1.5) exit 1 }' ||
      fail "the page's P3 photo $side is not in sRGB: off by $off"
  done
  reference=$("$py" "$images" means "$examples/coffee.jpg")
  # A reference with a profile is counted in sRGB as well.
  vips icc_transform "$examples/coffee.jpg" "$work/in/coffee-p3.png" p3 --input-profile srgb \
    --intent relative
  expect_ok analyze "$work/in/coffee-p3.png" --stats "$work/coffee-p3.stats"
  expect_ok apply --stats "$work/coffee-p3.stats" "$work/in/srgb.png" -o "$work/by-p3-reference.png"
  off=$(misses "$work/by-p3-reference.png")
  echo "matched to the P3 reference: misses the reference by $off"
  awk -v a="$off" 'BEGIN { split(a, x); for (p = 1; p <= 3; p++) if (x[p] > 1.5) exit 1 }' ||
    fail "the P3 reference was not counted in sRGB: off by $off"
  local raw
  raw=$(misses "$work/p3-raw.png")
  echo "--raw-values: p3.png misses the reference by $raw"
  awk -v a="$raw" 'BEGIN { split(a, x); exit !(x[1] > 3 || x[2] > 3 || x[3] > 3) }' ||
    fail "--raw-values matched in sRGB too: off by only $raw"
  # The pass-through filter shows the conversions: raw values come back as
  # they were, byte for byte; in sRGB and back they come back to within
  # rounding, in their own profile.
  expect_ok apply --raw-values --plugin "$pass" "$work/in/p3.png" -o "$work/p3-raw-pass.png"
  same_pixels "$work/in/p3.png" "$work/p3-raw-pass.png" || fail "--raw-values changed the pixels"
  expect_ok apply --plugin "$pass" "$work/in/p3.png" -o "$work/p3-pass.png"
  vips subtract "$work/in/p3.png" "$work/p3-pass.png" "$work/difference.v" && vips abs "$work/difference.v" "$work/absolute.v"
  awk -v m="$(vips avg "$work/absolute.v")" 'BEGIN { exit !(m < 0.5) }' || fail "P3 through sRGB and back is off by $(vips avg "$work/absolute.v") on average"
  [ "$(icc_of "$work/p3-pass.png")" = "$(icc_of "$work/in/p3.png")" ] || fail "the P3 result lost its profile"
  # A GIF keeps no profile: its result stays in sRGB.
  expect_ok apply --plugin "$pass" "$work/in/p3.png" -o "$work/p3-pass.gif"
  grep -qF "GIF keeps no colour profile; written in sRGB" "$work/stdout" || fail "no note on the GIF: $(cat "$work/stdout")"
  reference=$("$py" "$images" means "$examples/chelsea.png")
  off=$(misses "$work/p3-pass.gif")
  awk -v a="$off" 'BEGIN { split(a, x); for (p = 1; p <= 3; p++) if (x[p] > 1) exit 1 }' ||
    fail "the P3 photo's GIF is not in sRGB: off by $off"
  no_leftovers
}

# A series graded to one reference: one set of tables for all the images, so
# images with the same distribution (a copy, a mirror) come out as the one
# image does alone; --strength blends with the original; the tables as a
# .cube LUT that ffmpeg applies to the same bytes.
case_series() {
  expect_ok analyze "$examples/coffee.jpg"
  cp "$examples/chelsea.png" "$work/copy.png"
  vips flip "$examples/chelsea.png" "$work/mirror.png" horizontal
  expect_ok apply "$examples/chelsea.png" -o "$work/alone.png"
  expect_ok apply --series "$examples/chelsea.png" "$work/copy.png" "$work/mirror.png" \
    --out-dir "$work/series" --cube "$work/series.cube"
  grep -q '^finding one set of tables for 3 images' "$work/stdout" || fail "the series did not say how it finds its tables: $(cat "$work/stdout")"
  grep -q '^applied 3 of 3 images$' "$work/stdout" || fail "no count at the end: $(cat "$work/stdout")"
  cmp -s "$work/alone.png" "$work/series/chelsea.png" || fail "the series did not give the image's own result"
  cmp -s "$work/series/chelsea.png" "$work/series/copy.png" || fail "identical images came out different"
  vips flip "$work/series/mirror.png" "$work/mirror-back.png" horizontal
  same_pixels "$work/alone.png" "$work/mirror-back.png" || fail "the mirrored image was mapped otherwise"
  [ "$(grep -c '^[0-9.]* [0-9.]* [0-9.]*$' "$work/series.cube")" -eq 256 ] && grep -qx 'LUT_1D_SIZE 256' "$work/series.cube" ||
    fail "not a 1D LUT of 256 entries: $(head -5 "$work/series.cube")"
  ffmpeg -nostdin -loglevel error -y -i "$examples/chelsea.png" -vf "lut1d=file=$work/series.cube:interp=nearest" \
    -pix_fmt rgb24 "$work/by-ffmpeg.png" || fail "ffmpeg cannot apply the LUT"
  same_pixels "$work/by-ffmpeg.png" "$work/alone.png" || fail "ffmpeg's lut1d with the LUT did not give orvane's bytes"
  # One image, --cube alone: that image's tables, no image written.
  expect_ok apply "$examples/chelsea.png" --cube "$work/alone.cube"
  cmp -s "$work/alone.cube" "$work/series.cube" || fail "the one image's LUT is not the series' own"

  # Strength: 100 today's bytes, 0 the original's pixels, 50 halfway
  # rounded towards the result; the LUT follows.
  expect_ok apply "$examples/chelsea.png" -o "$work/full.png" --strength 100
  cmp -s "$work/full.png" "$work/alone.png" || fail "--strength 100 changed the bytes"
  expect_ok apply "$examples/chelsea.png" -o "$work/none.png" --strength 0
  same_pixels "$work/none.png" "$examples/chelsea.png" || fail "--strength 0 changed the pixels"
  expect_ok apply "$examples/chelsea.png" -o "$work/half.png" --strength 50
  expect_ok apply --series "$examples/chelsea.png" "$work/copy.png" --out-dir "$work/half-series" \
    --strength 50% --cube "$work/half.cube"
  "$py" - "$examples/chelsea.png" "$work/alone.png" "$work/half.png" "$work/half-series/copy.png" <<'PY' || fail "--strength 50 is not halfway"
import sys
import numpy as np
from PIL import Image
o, m, h, s = (np.asarray(Image.open(p).convert("RGB")).astype(int) for p in sys.argv[1:])
d = m - o
want = o + np.sign(d) * ((50 * np.abs(d) + 50) // 100)
sys.exit(0 if (h == want).all() and (s == want).all() else 1)
PY
  ffmpeg -nostdin -loglevel error -y -i "$examples/chelsea.png" -vf "lut1d=file=$work/half.cube:interp=nearest" \
    -pix_fmt rgb24 "$work/half-by-ffmpeg.png"
  same_pixels "$work/half-by-ffmpeg.png" "$work/half.png" || fail "the LUT at --strength 50 is not the blend"

  # match --series, and a damaged image: refused before anything is written.
  expect_ok match "$examples/coffee.jpg" --series "$examples/chelsea.png" "$work/copy.png" --out-dir "$work/matched"
  cmp -s "$work/matched/copy.png" "$work/alone.png" || fail "match --series did not give apply's result"
  local statistics
  statistics=$(checksum "$stats_file")
  for command in "apply" "match $examples/coffee.jpg"; do
    # shellcheck disable=SC2086
    run $command --series "$examples/chelsea.png" "$work/truncated.png" --out-dir "$work/refused" --cube "$work/refused.cube"
    [ "$code" -eq 1 ] && grep -qF "cannot read $work/truncated.png" "$work/stderr" || fail "$command --series with a damaged image: $code $(cat "$work/stderr")"
    [ ! -e "$work/refused.cube" ] && [ -z "$(find "$work/refused" -type f 2>/dev/null)" ] || fail "$command --series with a damaged image wrote something"
  done
  [ "$(checksum "$stats_file")" = "$statistics" ] || fail "a refused match --series replaced the statistics"

  # A mask selects among the samples as among the pixels: one image with
  # its mask gives what a masked apply gives.
  "$py" - "$examples/chelsea.png" "$work/chelsea-mask.png" <<'PY'
import sys
import numpy as np
from PIL import Image
w, h = Image.open(sys.argv[1]).size
m = np.zeros((h, w), np.uint8)
m[:, : w // 3] = 200
Image.fromarray(m, "L").save(sys.argv[2])
PY
  expect_ok apply "$examples/chelsea.png" --mask "$work/chelsea-mask.png" -o "$work/masked.png"
  expect_ok apply --series "$examples/chelsea.png" --mask "$work/chelsea-mask.png" -o "$work/masked-series.png"
  cmp -s "$work/masked.png" "$work/masked-series.png" || fail "a masked series of one is not the masked apply"
  cmp -s "$work/masked.png" "$work/alone.png" && fail "the mask made no difference"

  # Ctrl-C during the module's one run: nothing written, no host left.
  "$orvane" apply --series "$examples/chelsea.png" "$work/copy.png" --out-dir "$work/stopped" \
    --cube "$work/stopped.cube" --plugin "$waits" >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  sleep 4
  kill -INT "$pid"
  wait "$pid"
  code=$?
  [ "$code" -eq 130 ] || fail "SIGINT in a series: exit $code: $(cat "$work/stderr")"
  [ ! -e "$work/stopped.cube" ] && [ -z "$(find "$work/stopped" -type f 2>/dev/null)" ] || fail "SIGINT in a series wrote something"
  [ "$(hosts_left)" -eq 0 ] || fail "SIGINT in a series: a host process is left"
  no_leftovers
}

# A clip graded as a series of its frames: ffmpeg re-encodes it through the
# LUT of the tables found once; frames, duration, audio, rotation and the
# container's title stay; a damaged clip is one line; a stop leaves nothing.
probe_clip() {
  ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames,width,height,r_frame_rate,color_primaries,color_transfer,color_space:stream_side_data=rotation:format=duration:format_tags=title \
    -of default=nw=1 "file:$1" | sort | tr '\n' ' '
}

case_clip() {
  expect_ok analyze "$examples/coffee.jpg"
  local clip="$work/concat:-a clip.mp4"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=10 -f lavfi -i sine=duration=10 \
    -c:v libx264 -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
    -c:a aac -metadata title="a test clip" "$work/plain.mp4" &&
    ffmpeg -nostdin -v error -y -i "$work/plain.mp4" -c copy -metadata:s:v:0 rotate=90 "file:$clip" || fail "cannot make the test clip"
  expect_ok apply -o "$work/-graded.mp4" --cube "$work/clip.cube" -- "$clip"
  cat "$work/stdout"
  grep -q '^finding one set of tables for 64 frames spread over the clip' "$work/stdout" || fail "the clip's sampling was not said: $(cat "$work/stdout")"
  grep -qF -- "$clip -> $work/-graded.mp4: done (" "$work/stdout" || fail "no line for the clip: $(cat "$work/stdout")"
  local was now
  was=$(probe_clip "$clip")
  now=$(probe_clip "$work/-graded.mp4")
  echo "before: $was"
  echo "after:  $now"
  [ "$was" = "$now" ] || fail "the graded clip lost frames, streams, size, rate, colour tags, duration, rotation or title: $now"
  # The frames are the clip's through the LUT (up to the encoder's loss),
  # and not the clip's own.
  ffmpeg -nostdin -v error -y -noautorotate -i "file:$clip" -vf "lut1d=file=$work/clip.cube:interp=nearest" -pix_fmt rgb24 -f rawvideo "$work/want.rgb" &&
    ffmpeg -nostdin -v error -y -noautorotate -i "file:$work/-graded.mp4" -pix_fmt rgb24 -f rawvideo "$work/got.rgb" &&
    ffmpeg -nostdin -v error -y -noautorotate -i "file:$clip" -pix_fmt rgb24 -f rawvideo "$work/was.rgb" || fail "cannot decode the clips"
  "$py" - "$work" <<'PY' || fail "the graded frames are not the clip through its LUT"
import sys
import numpy as np
d = sys.argv[1]
want, got, was = (np.fromfile(f"{d}/{n}.rgb", np.uint8).astype(int) for n in ("want", "got", "was"))
near, far = np.abs(got - want).mean(), np.abs(got - was).mean()
print(f"graded vs the LUT: {near:.2f} levels; graded vs the clip: {far:.2f} levels")
# 4:2:0 chroma and the encoder cost a few levels on a test pattern this sharp.
sys.exit(0 if got.size == want.size and near < 6 and far > 5 * near else 1)
PY

  # A damaged clip: one line, exit 1, nothing written.
  head -c 20000 "$work/plain.mp4" >"$work/damaged.mp4"
  run apply "$work/damaged.mp4" -o "$work/from-damaged.mp4"
  [ "$code" -eq 1 ] && [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -qF "cannot read $work/damaged.mp4" "$work/stderr" ||
    fail "a damaged clip: exit $code: $(cat "$work/stderr")"
  [ ! -e "$work/from-damaged.mp4" ] || fail "a damaged clip left an output"

  # A stop while ffmpeg encodes: no output, no temporary file, ffmpeg gone.
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=60 -c:v libx264 -preset ultrafast "$work/long.mp4"
  "$orvane" apply "$work/long.mp4" -o "$work/long-graded.mkv" >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  for _ in $(seq 1 600); do
    [ -n "$(find "$work" -maxdepth 1 -name '.long-graded.mkv.orvane-*')" ] && break
    sleep 0.05
  done
  sleep 0.5
  kill -INT "$pid"
  wait "$pid"
  code=$?
  [ "$code" -eq 130 ] || fail "SIGINT while encoding: exit $code: $(cat "$work/stderr")"
  [ ! -e "$work/long-graded.mkv" ] || fail "SIGINT while encoding left the output"
  pgrep -f -- "$work/.long-graded.mkv" >/dev/null && fail "ffmpeg still runs after the stop"
  # On a terminal, ffmpeg's progress as the command's line.
  script -qec "'$orvane' apply '$work/plain.mp4' -o '$work/tty.mkv' --strength 50" /dev/null >"$work/tty.out" 2>&1 ||
    fail "a clip on a terminal failed: $(cat "$work/tty.out")"
  grep -q 'grading the clip: [0-9]* % done' "$work/tty.out" || fail "no progress line on a terminal: $(cat "$work/tty.out")"
  no_leftovers
}

# --report: a batch with one failure through the real module, its page read
# in headless Chromium; the page changes no output, a folder that holds
# anything is refused before the run, and a page that cannot be put in place
# is said after the images, which keep their outputs.
case_report() {
  expect_ok analyze "$examples/coffee.jpg"
  local inputs=("$examples/chelsea.png" "$work/photo.jpg" "$work/broken.png" "$work/rgba.png")
  run apply "${inputs[@]}" --out-dir "$work/out" --report "$work/report"
  [ "$code" -eq 1 ] || fail "a batch with one failure and a report: exit $code: $(cat "$work/stderr")"
  [ "$(tail -1 "$work/stdout")" = "report: $work/report/index.html" ] || fail "the last line does not name the page: $(cat "$work/stdout")"
  grep -q '^applied 3 of 4 images, 1 failed$' "$work/stdout" || fail "the count changed: $(cat "$work/stdout")"
  "$py" "$source_dir/tests/cli/report_page_check.py" "$work/report" "${ORVANE_ARTIFACTS:-$work/artifacts}" 3 \
    "cannot read $work/broken.png" || fail "the page, as headless Chromium shows it"
  expect_ok apply "$examples/chelsea.png" "$work/photo.jpg" "$work/rgba.png" --out-dir "$work/plain"
  for f in chelsea.png photo.jpg rgba.png; do
    cmp -s "$work/out/$f" "$work/plain/$f" || fail "$f: the report changed the output"
  done

  # A series: its one set of curves beside the reference, the strength said.
  expect_ok apply --series "${inputs[0]}" "${inputs[1]}" "${inputs[3]}" --strength 60 --out-dir "$work/series" \
    --report "$work/series-report"
  "$py" "$source_dir/tests/cli/report_page_check.py" "$work/series-report" "${ORVANE_ARTIFACTS:-$work/artifacts}/series" 3 \
    - series || fail "the series' page, as headless Chromium shows it"
  grep -q 'strength: 60 %' "$work/series-report/index.html" || fail "the series' page does not say its strength"

  # A clip: graded by ffmpeg through the series' curves, which the page shows
  # beside its middle frame before and after.
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 \
    -pix_fmt yuv420p "$work/clip.mp4" || fail "cannot make the test clip"
  expect_ok apply "$work/clip.mp4" -o "$work/clip-graded.mp4" --report "$work/clip-report"
  grep -q 'a clip, graded by ffmpeg' "$work/clip-report/index.html" || fail "the clip's page does not say it is a clip"
  "$py" "$source_dir/tests/cli/report_page_check.py" "$work/clip-report" "${ORVANE_ARTIFACTS:-$work/artifacts}/clip" 1 \
    - series || fail "the clip's page, as headless Chromium shows it"

  run apply "$work/photo.jpg" -o "$work/refused.png" --report "$work/out"
  [ "$code" -eq 1 ] && grep -q 'not empty' "$work/stderr" || fail "a full folder as the report: exit $code: $(cat "$work/stderr")"
  [ ! -e "$work/refused.png" ] || fail "a refused report still ran"

  # match with one image: the reference is an image; the folder fills up
  # while the run is under way, so the page cannot go there.
  "$orvane" match "$examples/coffee.jpg" "$examples/chelsea.png" -o "$work/late.png" --report "$work/late" \
    >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  for _ in $(seq 1 300); do grep -q '^analyzing' "$work/stdout" && break; sleep 0.05; done
  mkdir -p "$work/late" && echo mine >"$work/late/mine.txt"
  wait "$pid"
  code=$?
  [ "$code" -eq 1 ] || fail "a report that cannot be put in place: exit $code"
  [ -s "$work/late.png" ] && grep -q 'now follows the colours' "$work/stdout" || fail "the image of a failed report is not done: $(cat "$work/stdout")"
  [ "$(tail -1 "$work/stderr")" = "orvane: cannot put the report in $work/late: the folder is no longer empty (the images are as said above)" ] ||
    fail "the report's failure not said last: $(cat "$work/stderr")"
  [ "$(ls "$work/late")" = mine.txt ] || fail "the user's folder changed"
  expect_ok match "$examples/coffee.jpg" "$examples/chelsea.png" -o "$work/matched.png" --report "$work/matched"
  grep -q 'Reference: coffee.jpg' "$work/matched/index.html" && [ -s "$work/matched/img/reference.jpg" ] || fail "match's page lacks its reference image"
  [ -z "$(find "$work" -maxdepth 1 -name '.*.orvane-*')" ] || fail "a report's hidden folder was left behind"
  no_leftovers
}

# What each format keeps of a phone's photograph, read back with exiftool
# (libvips for what a JPEG-XL keeps in its codestream): each row the output's
# extension and what it must carry (make, gps, date, artist: the EXIF tags;
# orientation: 6, the pixels not turned; icc: the profile's bytes; iptc: the
# keyword; xmp: the packet). No result keeps the input's EXIF thumbnail,
# which shows the picture before it was graded.
case_metadata() {
  cp "$work/photo.jpg" "$work/phone.jpg"
  exiftool -q -overwrite_original -IPTC:Keywords=orvane-keyword '-ThumbnailImage<=photo.jpg' -- "$work/phone.jpg" ||
    fail "exiftool could not make the fixture"
  [ -n "$(exiftool -s3 -ThumbnailLength -- "$work/phone.jpg")" ] || fail "the fixture has no thumbnail"
  local -a rows=(
    "jpg|make gps date artist orientation icc iptc xmp"
    "png|make gps date artist orientation icc xmp"
    "tif|make gps date artist orientation icc iptc xmp"
    "webp|make gps date artist orientation icc xmp"
    "heic|make gps date artist orientation icc xmp"
    "avif|make gps date artist orientation icc xmp"
    "avif --lossless|make gps date artist orientation icc xmp"
    "jxl|make gps date artist orientation icc xmp"
    "gif|"
  )
  local want_icc
  want_icc=$(icc_of "$work/phone.jpg")
  for row in "${rows[@]}"; do
    IFS='|' read -r ext keeps <<<"$row"
    local options=${ext#* }
    [ "$options" = "$ext" ] && options=""
    ext=${ext%% *}
    local label=".$ext${options:+ $options}"
    local out=$work/kept.$ext
    # shellcheck disable=SC2086
    run apply "$work/phone.jpg" -o "$out" --plugin "$pass" $options
    [ "$code" -eq 0 ] || { fail "phone.jpg -> $label: exit $code: $(cat "$work/stderr")"; continue; }
    local k got
    for k in $keeps; do
      case $k in
        make) got=$(exiftool -s3 -Make -- "$out"); [ "$got" = OrvaneCam ] || fail "$label: Make is '$got'" ;;
        gps) got=$(exiftool -s3 -n -GPSLatitude -- "$out"); [ "$got" = 52.37 ] || fail "$label: GPSLatitude is '$got'" ;;
        date) got=$(exiftool -s3 -DateTimeOriginal -- "$out"); [ "$got" = "2026:01:02 03:04:05" ] || fail "$label: DateTimeOriginal is '$got'" ;;
        artist) got=$(exiftool -s3 -Artist -- "$out"); [ "$got" = "orvane test" ] || fail "$label: Artist is '$got'" ;;
        orientation)
          got=$(exiftool -s3 -n -Orientation -- "$out")
          [ "$got" = 6 ] || fail "$label: the orientation is '$got'"
          # A JPEG-XL says it in its codestream too, which libjxl follows as
          # it decodes: libvips is handed the picture turned, as it shows.
          local width=96
          [ "$ext" = jxl ] && width=64
          [ "$(vipsheader -f width "$out" 2>/dev/null)" = $width ] || fail "$label: the pixels were turned, or a JPEG-XL's codestream has no orientation" ;;
        icc)
          if [ "$ext" = jxl ]; then
            # libjxl keeps a known profile's colour space, by name, and gives
            # back its own profile for it; exiftool reads neither, libvips does.
            vips copy "$out" "$work/kept-jxl.png" 2>/dev/null
            got=$(exiftool -s3 -ICC_Profile:ProfileDescription -- "$work/kept-jxl.png")
            case $got in *_SRG_*) ;; *) fail "$label: the colour profile is not sRGB's: '$got'" ;; esac
          else
            got=$(icc_of "$out")
            [ "$got" = "$want_icc" ] || fail "$label: the colour profile changed"
          fi ;;
        iptc) got=$(exiftool -s3 -IPTC:Keywords -- "$out"); [ "$got" = orvane-keyword ] || fail "$label: the IPTC keyword is '$got'" ;;
        xmp) got=$(exiftool -s3 -XMP-dc:Source -- "$out"); [ "$got" = orvane-test-xmp ] || fail "$label: the XMP source is '$got'" ;;
      esac
    done
    got=$(exiftool -s3 -ThumbnailLength -ThumbnailImage -- "$out")
    [ -z "$got" ] || fail "$label: the input's thumbnail was kept"
    got=$(exiftool -s3 -Warning -- "$out")
    case $got in *IPTC*) fail "$label: exiftool finds its IPTC bad: $got" ;; esac
  done
  no_leftovers
}

declare -F "case_${case_name//-/_}" >/dev/null || { echo "no case '$case_name'"; exit 1; }
"case_${case_name//-/_}"
echo "$case_name: $failures failure(s)"
[ "$failures" -eq 0 ]
