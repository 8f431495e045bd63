#!/usr/bin/env bash
# What the command refuses or cannot do, each in one line, leaving the
# inputs, the statistics file and every output path as they were.
#   failures_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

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
  : >"$work/fake.mp4"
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
    "2|an image's result is an image, and $work/photo.mp4 names a clip|match $work/gradient.png $work/other.png -o $work/photo.mp4"
    "2|a clip is written as .mp4, .m4v, .mov, .mkv, .webm, not as $work/out.png|match $work/gradient.png $work/fake.mp4 -o $work/out.png"
    "2|$work/pipe is a folder, not an image|apply $work/pipe --out-dir $work/made/folder"
    "2|$work/pipe is a folder, not an image|match $work/pipe $work/gradient.png -o $work/out.png"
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

run_case "$@"
