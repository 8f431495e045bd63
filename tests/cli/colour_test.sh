#!/usr/bin/env bash
# Colour profiles: images are matched in sRGB and their results written back
# into their own profiles; --raw-values takes the code values as they are.
#   colour_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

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

run_case "$@"
