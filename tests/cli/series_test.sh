#!/usr/bin/env bash
# A series graded with one set of tables, --strength and the .cube LUT.
#   series_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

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

run_case "$@"
