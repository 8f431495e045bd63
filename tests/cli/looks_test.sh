#!/usr/bin/env bash
# A look kept and used again: --look with a saved .cube (the series' own
# bytes, new images through the same tables, no module), malformed LUTs, the
# 3D LUT through ffmpeg and OpenColorIO, --keep and an image with no colour.
#   looks_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The largest difference, in levels, between the RGB pixels of two images.
largest_difference() {
  "$py" - "$1" "$2" <<'PY'
import sys
import numpy as np
from PIL import Image
a, b = (np.asarray(Image.open(p).convert("RGB")).astype(int) for p in sys.argv[1:])
print(np.abs(a - b).max() if a.shape == b.shape else 999)
PY
}

# A look written by a series and applied to the same images gives the
# series' bytes, with no module and no Wine; a new image goes through the
# same tables (ffmpeg's lut1d agrees); --strength blends a look as it blends
# a series.
case_series_look() {
  local shoot=("$examples/chelsea.png" "$work/photo.jpg")
  expect_ok match "$examples/coffee.jpg" --series "${shoot[@]}" --out-dir "$work/series" --cube "$work/shoot.cube"
  expect_ok match "$examples/coffee.jpg" --series "${shoot[@]}" --out-dir "$work/half" --strength 50
  # No prefix is made: nothing of Wine runs.
  WINEPREFIX=$work/no-prefix expect_ok apply "${shoot[@]}" "$work/gradient.png" --look "$work/shoot.cube" --out-dir "$work/looked"
  [ ! -e "$work/no-prefix" ] || fail "--look made a Wine prefix"
  grep -q "^grading with the look $work/shoot.cube (1D)" "$work/stdout" || fail "the look was not named: $(cat "$work/stdout")"
  grep -q '^applied 3 of 3 images$' "$work/stdout" || fail "no count at the end: $(cat "$work/stdout")"
  for f in chelsea.png photo.jpg; do
    cmp -s "$work/series/$f" "$work/looked/$f" || fail "$f: the look did not give the series' bytes"
  done
  ffmpeg -nostdin -loglevel error -y -i "$work/gradient.png" -vf "lut1d=file=$work/shoot.cube:interp=nearest" \
    -pix_fmt rgb24 "$work/gradient-by-ffmpeg.png" || fail "ffmpeg cannot apply the look"
  same_pixels "$work/gradient-by-ffmpeg.png" "$work/looked/gradient.png" || fail "a new image did not go through the look's tables"
  expect_ok apply "${shoot[@]}" --look "$work/shoot.cube" --out-dir "$work/looked-half" --strength 50
  for f in chelsea.png photo.jpg; do
    cmp -s "$work/half/$f" "$work/looked-half/$f" || fail "$f: the look at --strength 50 is not the series' at 50"
  done
  no_leftovers
}

# A malformed LUT is one line naming the look, the line and the fault, exit
# 1, with nothing written; a look with what the module would count by is a
# usage error.
case_malformed() {
  printf 'LUT_1D_SIZE 2\n0 0 0\n0.5 nan 1\n' >"$work/nan.cube"
  printf 'LUT_3D_SIZE 200\n' >"$work/size.cube"
  printf 'LUT_1D_SIZE 3\n0 0 0\n1 1 1\n' >"$work/short.cube"
  printf 'LUT_1D_SIZE 2\n0 0 0\n1 1.5 1\n' >"$work/outside.cube"
  printf 'TITLE "photo"\n' >"$work/words.cube"
  mkfifo "$work/fifo.cube"
  local cases=(
    "nan.cube|line 3: 'nan' is not a finite number"
    "size.cube|line 1: LUT_3D_SIZE takes a whole number from 2 to 129, not '200'"
    "short.cube|the file ends after 2 entries, and LUT_1D_SIZE 3 needs 3"
    "outside.cube|line 3: 1.5 is outside the green plane's domain, 0 to 1"
    "words.cube|no LUT_1D_SIZE or LUT_3D_SIZE line"
    "fifo.cube|not a regular file"
    "missing.cube|No such file or directory"
  )
  local c file said
  for c in "${cases[@]}"; do
    IFS='|' read -r file said <<<"$c"
    run apply "$work/photo.png" --look "$work/$file" --out-dir "$work/refused"
    [ "$code" -eq 1 ] || fail "$file: exit $code, not 1"
    [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -qF "orvane: " "$work/stderr" && grep -qF -- "$said" "$work/stderr" ||
      fail "$file: said $(cat "$work/stderr"), not '$said'"
    [ ! -e "$work/refused" ] || fail "$file: something was written"
  done
  local usage=(
    "--stats $work/x.stats|--stats is for the module's Apply"
    "--mask $work/photo.png|--mask selects what is counted"
    "--cube $work/again.cube|--look is a LUT already"
    "--all|--all runs the module's Apply All"
  )
  local option
  for c in "${usage[@]}"; do
    IFS='|' read -r option said <<<"$c"
    # shellcheck disable=SC2086  # the option and its value are two words
    run apply "$work/photo.png" --look "$work/nan.cube" -o "$work/out.png" $option
    [ "$code" -eq 2 ] && grep -qF -- "$said" "$work/stderr" || fail "--look $option: exit $code, $(cat "$work/stderr")"
  done
  run match "$work/photo.png" "$work/gradient.png" --look "$work/nan.cube" -o "$work/out.png"
  [ "$code" -eq 2 ] && grep -qF -- "match does not take --look" "$work/stderr" || fail "match took --look: $(cat "$work/stderr")"
  no_leftovers
}

# The tables as a 3D LUT of 65 points: ffmpeg's lut3d, OpenColorIO and
# --look itself all stay within the documented difference of the series' 1D
# result (docs/series.md: the tables' own error between the points, plus one
# level), and the 3D look goes onto the page by name.
case_cube_3d() {
  expect_ok match "$examples/coffee.jpg" --series "$examples/chelsea.png" --out-dir "$work/series" \
    --cube "$work/look65.cube" --cube-size 65
  expect_ok apply --series "$examples/chelsea.png" --cube "$work/look1d.cube"
  local bound
  bound=$("$py" - "$work/look1d.cube" <<'PY'
import sys
import numpy as np
rows = [l.split() for l in open(sys.argv[1]) if l[:1].isdigit()]
t = np.rint(np.array(rows, dtype=float) * 255)
x = np.arange(256)
points = np.arange(65) * 255 / 64
error = max(np.abs(np.interp(x, points, np.interp(points, x, t[:, p])) - t[:, p]).max() for p in range(3))
print(int(np.floor(error + 1)))
PY
)
  echo "the tables' own error between 65 points, plus one level: $bound"
  grep -qx 'LUT_3D_SIZE 65' "$work/look65.cube" && [ "$(grep -c '^[0-9.]* [0-9.]* [0-9.]*$' "$work/look65.cube")" -eq 274625 ] ||
    fail "not a 3D LUT of 65 points a side: $(head -5 "$work/look65.cube")"
  ffmpeg -nostdin -loglevel error -y -i "$examples/chelsea.png" -vf "lut3d=file=$work/look65.cube" \
    -pix_fmt rgb24 "$work/by-ffmpeg.png" || fail "ffmpeg cannot apply the 3D LUT"
  ocioconvert --lut "$work/look65.cube" "$examples/chelsea.png" "$work/by-ocio.png" >/dev/null ||
    fail "OpenColorIO cannot apply the 3D LUT"
  expect_ok apply "$examples/chelsea.png" --look "$work/look65.cube" -o "$work/by-look.png" --report "$work/page"
  grep -q "(3D, 65 points a side)" "$work/stdout" || fail "the look was not said as 3D: $(cat "$work/stdout")"
  local reader most
  for reader in by-ffmpeg by-ocio by-look; do
    most=$(largest_difference "$work/$reader.png" "$work/series/chelsea.png")
    echo "$reader: at most $most levels from the 1D tables"
    [ "$most" -le "$bound" ] || fail "$reader: $most levels from the 1D tables, more than $bound"
  done
  grep -q 'Look: look65.cube' "$work/page/index.html" && grep -q 'a 3D LUT of 65 points a side' "$work/page/index.html" &&
    grep -q "the look.*s curves" "$work/page/index.html" || fail "the page does not name the look and draw its curves"
  no_leftovers
}

# --keep lightness keeps every pixel's Y to within half a level a plane;
# an image with no colour stays grey in a series (with a note) and, with
# --keep lightness, as it was.
case_keep() {
  expect_ok match "$examples/coffee.jpg" "$examples/chelsea.png" -o "$work/lightness.png" --keep lightness
  expect_ok match "$examples/coffee.jpg" "$examples/chelsea.png" -o "$work/colour.png" --keep colour
  "$py" - "$examples/chelsea.png" "$work/lightness.png" "$work/colour.png" <<'PY' || fail "--keep lightness did not keep the lightness"
import sys
import numpy as np
from PIL import Image
def linear(a):
    e = a / 255.0
    return np.where(e <= 0.04045, e / 12.92, ((e + 0.055) / 1.055) ** 2.4)
w = np.array([0.2126, 0.7152, 0.0722])
o, k, c = (np.asarray(Image.open(p).convert("RGB")).astype(float) for p in sys.argv[1:])
y = lambda a: (linear(a) * w).sum(-1)
# What half a level either way in each plane may move Y, at the result.
slack = sum(w[p] * np.maximum(linear(np.minimum(k[..., p] + 0.5, 255)) - linear(k[..., p]),
                              linear(k[..., p]) - linear(np.maximum(k[..., p] - 0.5, 0))) for p in range(3))
ok = (np.abs(y(k) - y(o)) <= slack + 1e-9).all()
# The colour did follow the reference: not the original, not the other keep.
sys.exit(0 if ok and np.abs(k - o).max() > 20 and np.abs(k - c).max() > 20 else 1)
PY
  expect_ok match "$examples/coffee.jpg" --series "$examples/chelsea.png" "$work/grey.png" --out-dir "$work/series"
  grep -q "grey.png: has no colour: it takes the match's lightness as grey" "$work/stdout" || fail "no note for the grey image: $(cat "$work/stdout")"
  "$py" - "$work/series/grey.png" <<'PY' || fail "the grey image took a colour cast"
import sys
import numpy as np
from PIL import Image
a = np.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(int)
sys.exit(0 if (a[..., 0] == a[..., 1]).all() and (a[..., 1] == a[..., 2]).all() else 1)
PY
  expect_ok match "$examples/coffee.jpg" --series "$examples/chelsea.png" "$work/grey.png" --out-dir "$work/kept" --keep lightness
  same_pixels "$work/grey.png" "$work/kept/grey.png" || fail "--keep lightness changed the grey image"
  no_leftovers
}
# A clip through a look, with ffmpeg: a 1D look through lut1d, a 3D one
# through lut3d, each frame's colours as the look says (to within the
# encoder's loss), no module and every frame kept; with --keep lightness
# the inverted clip keeps each pixel's lightness. Written as .mkv, which
# keeps the source's full chroma (an .mp4 is made 4:2:0, to play anywhere).
case_clip_look() {
  ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=96x64:rate=10:duration=1 -pix_fmt yuv444p \
    -c:v libx264 -crf 0 "$work/clip.mp4" || fail "no clip to grade"
  "$py" - "$work" <<'PY'
import sys
folder = sys.argv[1]
with open(f"{folder}/invert.cube", "w") as f:
    f.write("LUT_1D_SIZE 2\n1 1 1\n0 0 0\n")
with open(f"{folder}/swap.cube", "w") as f:
    f.write("LUT_3D_SIZE 2\n")
    for b in range(2):
        for g in range(2):
            for r in range(2):
                f.write(f"{g} {b} {r}\n")
PY
  local look
  for look in invert swap invert-kept; do
    WINEPREFIX=$work/no-prefix expect_ok apply "$work/clip.mp4" --look "$work/${look%-kept}.cube" -o "$work/$look.mkv" \
      $([ "$look" = invert-kept ] && echo --keep lightness)
    [ "$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/$look.mkv")" = 10 ] ||
      fail "$look: not every frame was kept"
    ffmpeg -nostdin -loglevel error -y -i "$work/$look.mkv" -frames:v 1 -pix_fmt rgb24 "$work/$look-frame.png"
  done
  [ ! -e "$work/no-prefix" ] || fail "a clip through a look made a Wine prefix"
  ffmpeg -nostdin -loglevel error -y -i "$work/clip.mp4" -frames:v 1 -pix_fmt rgb24 "$work/frame.png"
  "$py" - "$work" <<'PY' || fail "the clip's frames do not follow the looks"
import sys
import numpy as np
from PIL import Image
folder = sys.argv[1]
read = lambda name: np.asarray(Image.open(f"{folder}/{name}.png").convert("RGB")).astype(int)
o, i, s, k = read("frame"), read("invert-frame"), read("swap-frame"), read("invert-kept-frame")
def y(a):
    e = a / 255.0
    return (np.where(e <= 0.04045, e / 12.92, ((e + 0.055) / 1.055) ** 2.4) * [0.2126, 0.7152, 0.0722]).sum(-1)
inverted = np.abs(i - (255 - o)).mean()
swapped = np.abs(s - o[..., [1, 2, 0]]).mean()
kept, moved = np.abs(y(k) - y(o)).mean(), np.abs(y(i) - y(o)).mean()
print(f"mean difference: inverted {inverted:.2f}, swapped {swapped:.2f}; Y kept {kept:.4f}, inverted {moved:.4f}")
sys.exit(0 if inverted < 4 and swapped < 4 and kept < 0.02 and moved > 0.2 else 1)
PY
  no_leftovers
}

run_case "$@"
