#!/usr/bin/env bash
# End-to-end tests of files as cameras and editors write them: odd metadata
# is no damage, a wide-gamut or 16-bit photo keeps its colours and depth, and
# the LUT readers the documents name read the LUT back. One case a run, in
# its own Wine prefix (run_in_prefix.sh):
#   real_files_test.sh CASE
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# uchar, ushort, ...: how an image's samples are stored, as libvips reads it.
format_of() { vipsheader "$1" | sed -n 's/^[^:]*: [0-9]*x[0-9]* \([a-z]*\),.*/\1/p'; }

# Exit 0 when A and B hold the same samples at the same depth (libvips reads
# both; a difference of up to $3 levels allowed).
same_samples() {
  [ "$(format_of "$1")" = "$(format_of "$2")" ] || return 1
  vips subtract "$1" "$2" "$work/difference.v" && vips abs "$work/difference.v" "$work/absolute.v" &&
    awk -v m="$(vips max "$work/absolute.v")" -v most="${3:-0}" 'BEGIN { exit !(m <= most) }'
}

# A JPEG whose EXIF holds a resolution unit EXIF does not define, as one
# camera maker writes every photo: graded, with a note, its pixels as
# libvips decodes them; the same file cut short is still refused.
case_odd_metadata() {
  "$py" - "$examples/coffee.jpg" "$work" <<'PY' || { fail "cannot make the fixtures"; return; }
import struct, sys
jpeg = open(sys.argv[1], "rb").read()
values = 8 + 2 + 3 * 12 + 4
tiff = b"II*\0" + struct.pack("<IH", 8, 3)
tiff += struct.pack("<HHII", 0x011A, 5, 1, values) + struct.pack("<HHII", 0x011B, 5, 1, values + 8)
tiff += struct.pack("<HHIHH", 0x0128, 3, 1, 0, 0) + struct.pack("<I", 0) + struct.pack("<IIII", 72, 1, 72, 1)
body = b"Exif\0\0" + tiff
odd = jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + jpeg[2:]
open(sys.argv[2] + "/camera.jpg", "wb").write(odd)
open(sys.argv[2] + "/camera-cut.jpg", "wb").write(odd[: len(odd) * 2 // 3])
PY
  [ "$(exiftool -s3 -ResolutionUnit "$work/camera.jpg")" = "Unknown (0)" ] || fail "the fixture has no odd resolution unit"
  expect_ok apply --plugin "$pass" "$work/camera.jpg" -o "$work/camera-out.png"
  grep -qF "camera.jpg: its metadata: unknown EXIF resolution unit (the pixels are whole)" "$work/stdout" ||
    fail "no note on the odd EXIF field: $(cat "$work/stdout")"
  same_samples "$work/camera.jpg" "$work/camera-out.png" || fail "the photo with odd EXIF came back changed"
  run apply --plugin "$pass" "$work/camera-cut.jpg" -o "$work/camera-cut-out.png"
  [ "$code" -eq 1 ] && grep -q "cannot read $work/camera-cut.jpg: damaged or truncated" "$work/stderr" ||
    fail "a truncated photo with odd EXIF: exit $code: $(cat "$work/stderr")"
  [ ! -e "$work/camera-cut-out.png" ] || fail "a result was written for the truncated photo"
}

# The median chroma (CIE LCh, through the embedded profile) of an image.
median_chroma() {
  vips icc_import "$1" "$work/lab.v" --embedded --intent relative &&
    vips colourspace "$work/lab.v" "$work/lch.v" lch && vips extract_band "$work/lch.v" "$work/c.v" 1 &&
    vips rawsave "$work/c.v" "$work/c.raw" &&
    "$py" -c "import numpy as np, sys; print('%.1f' % np.median(np.fromfile(sys.argv[1], np.float32)))" "$work/c.raw"
}

# How many distinct values the first plane of an image holds.
distinct_values() {
  vips extract_band "$1" "$work/plane.v" 0 && vips rawsave "$work/plane.v" "$work/plane.raw" &&
    "$py" -c "import numpy as np, sys
t = np.uint16 if sys.argv[2] == 'ushort' else np.uint8
print(len(np.unique(np.fromfile(sys.argv[1], t))))" "$work/plane.raw" "$(format_of "$1")"
}

# A Display P3 photo and a 16-bit ProPhoto TIFF whose colours reach far
# beyond sRGB, and a 16-bit ProPhoto gradient: at --strength 0, and through
# a module that changes nothing, each comes back as it was (through 8-bit
# sRGB its colours were cut to sRGB's edge); a 16-bit image stays 16-bit,
# its gradient smooth. The median chroma of each result is said, for the
# record (docs/series.md).
case_wide_gamut() {
  local prophoto=/usr/share/color/icc/colord/ProPhotoRGB.icc
  [ -f "$prophoto" ] || { fail "no $prophoto (colord-data)"; return; }
  "$py" - "$work" <<'PY' || { fail "cannot make the fixtures"; return; }
import colorsys, sys
import numpy as np
from PIL import Image
w, h = 192, 128
a = np.zeros((h, w, 3), np.uint8)
for y in range(h):
    for x in range(w):
        r, g, b = colorsys.hsv_to_rgb(x / w, 0.55 + 0.45 * (y % 32) / 31, 0.35 + 0.65 * (y // 32) / 3)
        a[y, x] = (round(r * 255), round(g * 255), round(b * 255))
Image.fromarray(a).save(sys.argv[1] + "/colours.png")
PY
  # The colours' values as P3's and ProPhoto's (16 bits), tagged, not
  # converted: saturated colours that sRGB cannot hold.
  vips icc_transform "$work/colours.png" "$work/p3-made.png" p3 --input-profile srgb --intent relative &&
    exiftool -q -b -ICC_Profile "$work/p3-made.png" >"$work/p3.icc" &&
    cp "$work/colours.png" "$work/p3.png" && exiftool -q -overwrite_original "-icc_profile<=$work/p3.icc" "$work/p3.png" &&
    vips cast "$work/colours.png" "$work/c16.v" ushort && vips linear "$work/c16.v" "$work/c16f.v" 257 0 &&
    vips cast "$work/c16f.v" "$work/c16u.v" ushort &&
    vips copy "$work/c16u.v" "$work/prophoto16.tif[compression=deflate]" --interpretation rgb16 &&
    exiftool -q -overwrite_original "-icc_profile<=$prophoto" "$work/prophoto16.tif" &&
    vips xyz "$work/ramp.v" 1024 16 && vips extract_band "$work/ramp.v" "$work/x.v" 0 &&
    vips linear "$work/x.v" "$work/xs.v" 64 0 && vips linear "$work/x.v" "$work/xr.v" -- -64 65535 &&
    vips bandjoin "$work/xs.v $work/xs.v $work/xr.v" "$work/g.v" && vips cast "$work/g.v" "$work/gu.v" ushort &&
    vips copy "$work/gu.v" "$work/gradient16.tif" --interpretation rgb16 &&
    exiftool -q -overwrite_original "-icc_profile<=$prophoto" "$work/gradient16.tif" ||
    { fail "cannot make the wide fixtures"; return; }
  expect_ok analyze "$examples/coffee.jpg" --stats "$work/coffee.stats"
  local name in
  for name in p3.png prophoto16.tif gradient16.tif; do
    in=$work/$name
    expect_ok apply --stats "$work/coffee.stats" "$in" -o "$work/none-$name" --strength 0
    # Within one level at 16 bits; the same values in fact.
    same_samples "$in" "$work/none-$name" 1 || fail "$name at --strength 0 is not the original: $(format_of "$work/none-$name")"
    # A module that changes nothing: every colour where it was (through 8-bit
    # sRGB they were cut to its edge).
    expect_ok apply --plugin "$pass" "$in" -o "$work/pass-$name"
    same_samples "$in" "$work/pass-$name" || fail "$name through a module that changes nothing came back changed"
    expect_ok match "$in" "$in" -o "$work/self-$name"
    expect_ok apply --stats "$work/coffee.stats" "$in" -o "$work/coffee-$name"
    echo "$name: median chroma $(median_chroma "$in"); at --strength 0 $(median_chroma "$work/none-$name");" \
      "matched to itself $(median_chroma "$work/self-$name"); to the coffee $(median_chroma "$work/coffee-$name")"
  done
  for name in prophoto16.tif gradient16.tif; do
    [ "$(format_of "$work/coffee-$name")" = ushort ] || fail "$name came back $(format_of "$work/coffee-$name")"
  done
  # A series maps the file's values too; a GIF is still made through 8-bit
  # sRGB, for the record.
  expect_ok apply --stats "$work/coffee.stats" --series "$work/p3.png" "$work/colours.png" --out-dir "$work/series"
  expect_ok apply --stats "$work/coffee.stats" "$work/p3.png" -o "$work/coffee-p3.gif"
  echo "p3.png to the coffee: in a series $(median_chroma "$work/series/p3.png"); through 8-bit sRGB (a GIF) $(median_chroma "$work/coffee-p3.gif")"
  local distinct
  distinct=$(distinct_values "$work/coffee-gradient16.tif")
  echo "gradient16.tif matched to the coffee: $distinct distinct values in its first plane"
  [ "${distinct:-0}" -gt 256 ] || fail "the 16-bit gradient came back with $distinct distinct values"
  expect_ok apply --stats "$work/coffee.stats" "$work/gradient16.tif" -o "$work/again16.tif"
  grep -qF "gradient16.tif: 16-bit, seen by the module at 8 bits; the result is made from its 16-bit values" "$work/stdout" ||
    fail "no note on the 16-bit input: $(cat "$work/stdout")"
}

# The readers docs/series.md names for the .cube: ffmpeg's lut1d gives
# orvane's own bytes with each of its interpolations (an 8-bit level falls
# on an entry, so none is between two); the ones that do not are said.
case_lut_readers() {
  expect_ok analyze "$examples/coffee.jpg" --stats "$work/coffee.stats"
  expect_ok apply --stats "$work/coffee.stats" "$examples/chelsea.png" -o "$work/graded.png" --cube "$work/look.cube"
  local interp
  for interp in nearest linear cosine cubic spline; do
    ffmpeg -nostdin -loglevel error -y -i "$examples/chelsea.png" -vf "lut1d=file=$work/look.cube:interp=$interp" \
      -pix_fmt rgb24 "$work/by-$interp.png" || { fail "ffmpeg's lut1d cannot read the LUT with interp=$interp"; continue; }
    if same_samples "$work/graded.png" "$work/by-$interp.png"; then
      echo "ffmpeg lut1d interp=$interp: orvane's bytes"
    else
      fail "ffmpeg's lut1d with interp=$interp did not give orvane's bytes (off by up to $(vips max "$work/absolute.v"))"
    fi
  done
}

# A batch's page as a large shoot makes it: many images of different
# brightness (so each moves by another amount), two damaged, one a phone's
# portrait (orientation 6); report_many_check.py reads it in Chromium.
case_report_many() {
  vips resize "$examples/chelsea.png" "$work/small.png" 0.2 || { fail "cannot make the fixtures"; return; }
  local -a inputs=()
  local i
  for i in $(seq 1 24); do
    vips linear -- "$work/small.png" "$work/v.v" "$(awk -v i="$i" 'BEGIN { print 0.4 + i * 0.05 }')" "$((i * 2 - 20))" &&
      vips cast "$work/v.v" "$work/shot-$i.jpg" uchar || { fail "cannot make shot $i"; return; }
    inputs+=("$work/shot-$i.jpg")
  done
  exiftool -q -overwrite_original -Orientation#=6 "$work/shot-5.jpg" || fail "cannot set the orientation"
  head -c 2000 "$work/shot-3.jpg" >"$work/broken-a.jpg"
  head -c 1500 "$work/shot-7.jpg" >"$work/broken-b.jpg"
  inputs=("${inputs[@]:0:10}" "$work/broken-a.jpg" "${inputs[@]:10:8}" "$work/broken-b.jpg" "${inputs[@]:18}")
  expect_ok analyze "$examples/coffee.jpg" --stats "$work/coffee.stats"
  run apply --stats "$work/coffee.stats" "${inputs[@]}" --out-dir "$work/out" --report "$work/page"
  [ "$code" -eq 1 ] || fail "a batch with two damaged images: exit $code: $(tail -3 "$work/stderr")"
  # A reference that stands on its side in the file is shown upright too.
  run match "$work/shot-5.jpg" "$work/shot-1.jpg" -o "$work/matched.jpg" --report "$work/turned"
  [ "$code" -eq 0 ] && [ "$(vipsheader -f width "$work/turned/img/reference.jpg")" -lt "$(vipsheader -f height "$work/turned/img/reference.jpg")" ] ||
    fail "the reference with orientation 6 is shown on its side: exit $code"
  "$py" "$source_dir/tests/cli/report_many_check.py" "$work/page" 2 5 || fail "the page of many images, as Chromium shows it"
}

# On a terminal the progress line says the time left only once three images
# were run: the first carry the host's start.
case_progress_estimate() {
  vips black "$work/black.png" 32 24 --bands 3 || { fail "cannot make the fixture"; return; }
  local -a inputs=()
  local i
  for i in 1 2 3 4 5 6; do cp "$work/black.png" "$work/in-$i.png"; inputs+=("$work/in-$i.png"); done
  script -qec "'$orvane' apply ${inputs[*]} --out-dir '$work/out' --jobs 1 --plugin '$pass'" /dev/null \
    >"$work/tty.out" 2>&1 || fail "apply on a terminal failed: $(cat "$work/tty.out")"
  tr '\r' '\n' <"$work/tty.out" | grep 'images/s' >"$work/progress" || true
  grep -q '^1 of 6 done, .* images/s' "$work/progress" || fail "no progress line after the first image: $(cat "$work/progress")"
  ! grep -E '^[12] of 6 done.*s left' "$work/progress" || fail "a time left after fewer than three images: $(cat "$work/progress")"
  grep -qE '^[345] of 6 done, .* images/s, about [0-9]+ s left' "$work/progress" || fail "no time left after three images: $(cat "$work/progress")"
}

run_case "$@"
