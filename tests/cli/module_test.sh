#!/usr/bin/env bash
# The module and its host through the command: the module's own result codes
# in words, the Wine prefix it runs in and another copy of the host, its
# dialog answered as a user does.
#   module_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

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

run_case "$@"
