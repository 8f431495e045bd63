#!/usr/bin/env bash
# End-to-end tests of the orvane command: the real module under Wine, driven
# through ./orvane as a user types it. One case a run, so cases run in
# parallel, each in its own prefix (run_in_prefix.sh):
#   orvane_cli_test.sh CASE      CASE: batch failures histogram interrupt match masked module-codes
set -uo pipefail
case_name=$1
source_dir=${ORVANE_SOURCE:?}
orvane=$source_dir/orvane
py=/usr/bin/python3
images=$source_dir/tests/wine/cli/images.py
examples=$source_dir/examples
work=${ORVANE_WORK:?}/cli
mkdir -p "$work"
cd "$work" || exit 1
"$py" "$images" make "$work"
stats_file=${ORVANE_TEST_DRIVE_C:?}/e11hh33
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

checksum() { md5sum "$@" | awk '{print $1}' | tr '\n' ' '; }

no_leftovers() {
  local left
  left=$(find "$work" "$examples" -name '*.orvane-*' | head -3)
  [ -z "$left" ] || fail "temporary files left behind: $left"
}

case_batch() {
  expect_ok analyze "$examples/coffee.jpg"
  local inputs=("$examples/chelsea.png" "$work/gradient.bmp" "$work/noise.tga" "$work/gray.png" "$work/deep.png")
  local before
  before=$(checksum "${inputs[@]}")
  expect_ok apply "${inputs[@]}" --out-dir "$work/out"
  cat "$work/stdout"
  [ "$(grep -c '^\[[1-5]/5\] .* -> .*: done (' "$work/stdout")" -eq 5 ] || fail "not one line per image"
  grep -q '^applied 5 of 5 images$' "$work/stdout" || fail "no count at the end"
  grep -q 'gray.png: grayscale, converted to RGB' "$work/stdout" || fail "no note for the grayscale input"
  grep -q 'deep.png: .*16-bit, converted to 8-bit' "$work/stdout" || fail "no note for the 16-bit input"
  for f in chelsea.png gradient.bmp noise.tga gray.png deep.png; do
    [ -s "$work/out/$f" ] || fail "no output $f"
  done
  [ "$("$py" "$images" size "$work/out/noise.tga")" = "70 50" ] || fail "noise.tga changed size"
  # Transparency is the module's to leave alone: the host hands it back as it was.
  "$py" - "$work/noise.tga" "$work/out/noise.tga" <<'PY' || fail "transparency changed"
import sys
import numpy as np
from PIL import Image
a = np.asarray(Image.open(sys.argv[1]))
b = np.asarray(Image.open(sys.argv[2]))
sys.exit(0 if a.shape[2] == 4 and b.shape[2] == 4 and (a[..., 3] == b[..., 3]).all() else 1)
PY
  [ "$(checksum "${inputs[@]}")" = "$before" ] || fail "an input changed"
  no_leftovers
}

# Each failure: a non-zero exit, one line on stderr saying what, no output
# file, the inputs as they were.
case_failures() {
  local before
  ln -sf gradient.png "$work/link.png"
  before=$(checksum "$examples"/* "$work"/*.png)
  local -a table=(
    "1|cannot read|analyze $work/broken.png"
    "1|no such file|analyze $work/missing.png"
    "1|the filter interface takes at most 32767 a side|apply $work/too_wide.png -o $work/out.png"
    "1|too large for a 32-bit process|apply $work/too_large.png -o $work/out.png"
    "1|is 10 x 10, the image 60 x 40|apply $work/halves.png --mask $work/small_mask.png -o $work/out.png"
    "1|would replace the input|apply $work/gradient.png -o $work/gradient.png"
    "1|would replace the input|match $examples/coffee.jpg $work/halves.png -o $examples/coffee.jpg"
    "1|would replace the input|apply $work/link.png -o $work/gradient.png"
    "1|would both be|apply $work/gradient.png $work/gradient.png --out-dir $work/twice"
    "1|there is no folder|apply $work/gradient.png -o $work/nowhere/out.png"
    "1|is 10 x 10, the image 60 x 40|match $examples/coffee.jpg $work/halves.png --mask $work/small_mask.png -o $work/out.png"
    "1|cannot load the filter module|apply $work/gradient.png -o $work/out.png --plugin $work/none.8bf"
    "1|not a 32-bit Windows module|apply $work/gradient.png -o $work/out.png --plugin $work/gradient.png"
    "2|needs either -o OUTPUT or --out-dir DIR|apply $work/gradient.png"
    "2|with several images needs --out-dir|apply $work/gradient.png $work/gray.png -o $work/out.png"
    "2|unknown option --bogus|match a b -o c --bogus"
    "2|unknown command|transmogrify $work/gradient.png"
  )
  # A match that fails on its second image must not have replaced the
  # statistics of the first.
  expect_ok analyze "$work/gradient.png"
  local statistics_before
  statistics_before=$(checksum "$stats_file")
  for row in "${table[@]}"; do
    IFS='|' read -r want says args <<<"$row"
    # shellcheck disable=SC2086
    run $args
    [ "$code" -eq "$want" ] || fail "orvane $args: exit $code, wanted $want"
    [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "orvane $args: not one line on stderr: $(cat "$work/stderr")"
    grep -qF "$says" "$work/stderr" || fail "orvane $args: said '$(cat "$work/stderr")', wanted '$says'"
    [ ! -e "$work/out.png" ] || { fail "orvane $args: left an output"; rm -f "$work/out.png"; }
  done
  # Windows without a display: said at once, not failed unseen.
  for args in "about" "analyze $work/gradient.png --dialog"; do
    # shellcheck disable=SC2086
    env -u DISPLAY "$orvane" $args >"$work/stdout" 2>"$work/stderr"
    code=$?
    [ "$code" -eq 1 ] && grep -q 'needs a display' "$work/stderr" || fail "orvane $args without a display: $code $(cat "$work/stderr")"
  done
  [ "$(checksum "$examples"/* "$work"/*.png)" = "$before" ] || fail "an input changed"
  [ "$(checksum "$stats_file")" = "$statistics_before" ] || fail "a failed run replaced the statistics"
  [ ! -e "$work/twice" ] || fail "a refused batch left its output folder"
  no_leftovers
}

case_histogram() {
  expect_ok histogram "$examples/coffee.jpg" "$examples/chelsea.png" -o "$work/plot.png"
  [ "$("$py" "$images" size "$work/plot.png")" = "1072 418" ] || fail "plot has the wrong size"
  # Bars in all three plane colours.
  "$py" - "$work/plot.png" <<'PY' || fail "the plot lacks a plane's bars"
import sys
import numpy as np
from PIL import Image
a = np.asarray(Image.open(sys.argv[1]).convert("RGB")).reshape(-1, 3)
colours = [(210, 40, 40), (40, 160, 60), (40, 80, 210)]
sys.exit(0 if all((a == c).all(axis=1).sum() > 500 for c in colours) else 1)
PY
}

# Make the cat look like the coffee: each plane's distribution must come much
# closer to the reference's than it was.
case_match() {
  local before
  before=$(checksum "$examples"/*)
  expect_ok match "$examples/coffee.jpg" "$examples/chelsea.png" -o "$work/matched.png"
  cat "$work/stdout"
  read -r r0 g0 b0 < <("$py" "$images" cdf "$examples/chelsea.png" "$examples/coffee.jpg")
  read -r r1 g1 b1 < <("$py" "$images" cdf "$work/matched.png" "$examples/coffee.jpg")
  echo "distance to the reference before: $r0 $g0 $b0; after: $r1 $g1 $b1"
  for pair in "$r0 $r1" "$g0 $g1" "$b0 $b1"; do
    read -r was now <<<"$pair"
    awk -v w="$was" -v n="$now" 'BEGIN { exit !(n < w / 4) }' || fail "a plane did not follow the reference ($was -> $now)"
  done
  [ "$(checksum "$examples"/*)" = "$before" ] || fail "an input changed"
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
Image.fromarray(mask, "L").save(f"{sys.argv[2]}/left_mask.png")
PY
  expect_ok analyze "$work/coffee.png" --mask "$work/left_mask.png"
  grep -qF "statistics file: $WINEPREFIX/" "$work/stdout" || fail "not the prefix's statistics file: $(cat "$work/stdout")"
  [ -s "$stats_file" ] || fail "no statistics file in the prefix's drive C"
  expect_ok apply "$examples/chelsea.png" -o "$work/masked.png"
  expect_ok analyze "$work/left.png"
  expect_ok apply "$examples/chelsea.png" -o "$work/cut.png"
  expect_ok analyze "$work/coffee.png"
  expect_ok apply "$examples/chelsea.png" -o "$work/whole.png"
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
  [ "$code" -ne 0 ] && grep -q 'statistics file not found: run analyze first' "$work/stderr" || fail "apply without statistics: $code $(cat "$work/stderr")"
  [ ! -e "$work/out.png" ] || fail "apply without statistics left an output"

  run analyze "$work/halves.png" --mask "$work/empty_mask.png"
  [ "$code" -ne 0 ] && grep -q 'nothing selected' "$work/stderr" || fail "empty selection: $code $(cat "$work/stderr")"

  head -c 1000 /dev/zero >"$stats_file"
  run apply "$work/gradient.png" -o "$work/out.png"
  [ "$code" -ne 0 ] && grep -q 'damaged' "$work/stderr" || fail "damaged statistics: $code $(cat "$work/stderr")"
  [ ! -e "$work/out.png" ] || fail "apply with damaged statistics left an output"

  rm -f "$stats_file"
  mkdir "$stats_file"
  run analyze "$work/gradient.png"
  [ "$code" -ne 0 ] && grep -q 'could not write the statistics file' "$work/stderr" || fail "unwritable statistics: $code $(cat "$work/stderr")"
  rmdir "$stats_file"
}

# Ctrl-C during a batch: the image in hand ends through the abort test, no
# further image starts, and nothing half-written is left.
case_interrupt() {
  "$py" - "$examples/chelsea.png" "$work/big.jpg" <<'PY'
import sys
from PIL import Image
Image.open(sys.argv[1]).convert("RGB").resize((3000, 2000)).save(sys.argv[2], quality=90)
PY
  local batch=()
  for i in $(seq 1 12); do
    cp "$work/big.jpg" "$work/big$i.jpg"
    batch+=("$work/big$i.jpg")
  done
  "$orvane" apply "${batch[@]}" --out-dir "$work/stopped" --plugin "${ORVANE_PROBE_DIR:?}/probe_filter.8bf" \
    >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  for _ in $(seq 1 600); do
    grep -q ': done (' "$work/stdout" && break
    sleep 0.1
  done
  kill -INT "$pid"
  wait "$pid"
  code=$?
  cat "$work/stdout"
  [ "$code" -eq 130 ] || fail "an interrupted batch exited $code"
  grep -q 'not done (stopped)' "$work/stdout" || fail "no word of the stop"
  local written
  written=$(find "$work/stopped" -type f | wc -l)
  [ "$written" -ge 1 ] && [ "$written" -lt 12 ] || fail "$written outputs after the stop"
  no_leftovers
}

"case_${case_name//-/_}"
echo "$case_name: $failures failure(s)"
[ "$failures" -eq 0 ]
