#!/usr/bin/env bash
# A series and a clip through the real module, against what they are made
# of, in one run on the same files:
#   1. COUNT photographs of 4000 x 3000 (JPEG) with `orvane apply --series`,
#      against `vips maplut` with the same tables over the same files, one
#      process a core at a time (JPEG at quality 95, as the command writes):
#      the floor of mapping them on this machine, with no module and no
#      pause, so what the series costs beyond it is its fixed cost (the
#      sampling, the module's run on the stand-in) and its own mapping; and
#      against today's batch, `orvane apply` one image a run of the module,
#      with its default --jobs.
#   2. A 1080p clip of SECONDS seconds with sound with `orvane apply CLIP -o
#      OUT.mp4`, against ffmpeg re-encoding it through the same LUT alone
#      with the command's own arguments (its conversions to RGB and back,
#      lut1d, the same encoder and settings, the sound copied): what is left
#      is the sampling and the module's run; each of the two runs twice in
#      turns, the quicker taken.
# The series' outputs are checked to hold libvips' pixels.
#   bench/series.sh [COUNT [SECONDS]]     (default 96 and 60; after
#                                          scripts/build.sh win32 command)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-96}
clip_seconds=${2:-60}
dist=${ORVANE_DIST:-$root/dist}
py=/usr/bin/python3
for f in orvane orvane-host.exe Orvane.8bf; do
  [ -f "$dist/$f" ] || { echo "series: $dist/$f is missing; run scripts/build.sh" >&2; exit 1; }
done
[[ $count =~ ^[1-9][0-9]*$ && $clip_seconds =~ ^[1-9][0-9]*$ ]] ||
  { echo "series: COUNT and SECONDS are positive numbers" >&2; exit 2; }
if [ -z "${ORVANE_WORK:-}" ]; then
  exec "$root/tests/wine/run_in_prefix.sh" "$0" "$count" "$clip_seconds"
fi
work=$ORVANE_WORK/series
mkdir -p "$work/photos"
orvane=$dist/orvane

echo "making $count photographs of 4000 x 3000 and a 1080p clip of $clip_seconds s" >&2
"$py" "$root/bench/make_photos.py" "$root/examples" "$work/photos" "$count"
mapfile -t photos < <(find "$work/photos" -name '*.jpg' | sort)
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$clip_seconds" \
  -f lavfi -i "sine=frequency=440:duration=$clip_seconds" -c:v libx264 -preset veryfast -crf 20 \
  -pix_fmt yuv420p -c:a aac "$work/clip.mp4"

seconds() {  # the wall time of "$@", in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/last.log" 2>&1 || { echo "series: $* failed:" >&2; tail -5 "$work/last.log" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

"$orvane" analyze "$root/examples/coffee.jpg" --stats "$work/coffee.stats" >/dev/null
# Wine's first start and the page cache are not measured.
"$orvane" apply "${photos[0]}" -o "$work/warm.jpg" >/dev/null

echo "the series" >&2
series=$(seconds "$orvane" apply --series "${photos[@]}" --out-dir "$work/series" --cube "$work/series.cube")
# The same tables as libvips takes them: a 256 x 1 image, level v at x = v.
"$py" - "$work/series.cube" "$work/tables.png" <<'PY'
import sys
import numpy as np
from PIL import Image
rows = [l.split() for l in open(sys.argv[1]) if l[:1].isdigit()]
levels = (np.array(rows, float) * 255).astype(np.uint8)  # truncated, as the file is written for
Image.fromarray(levels.reshape(1, 256, 3), "RGB").save(sys.argv[2])
PY
vips_in_parallel() {
  mkdir -p "$work/vips"
  printf '%s\0' "${photos[@]}" | xargs -0 -P "$(nproc)" -I{} sh -c \
    'f=$1; vips maplut "$f" "$2/${f##*/}[Q=95]" "$3"' _ {} "$work/vips" "$work/tables.png"
}
vips_time=$(seconds vips_in_parallel)
batch=$(seconds "$orvane" apply "${photos[@]}" --out-dir "$work/batch")
for f in "${photos[0]}" "${photos[$((count - 1))]}"; do
  name=${f##*/}
  vips subtract "$work/series/$name" "$work/vips/$name" "$work/d.v"
  vips abs "$work/d.v" "$work/a.v"
  [ "$(vips max "$work/a.v")" = 0.000000 ] || { echo "series: $name differs from vips maplut's" >&2; exit 1; }
done

echo "the clip" >&2
"$orvane" apply --stats "$work/coffee.stats" "$work/clip.mp4" -o "$work/warm.mp4" >/dev/null
# Each twice, in turns, and the quicker of the two: the machine is shared.
lower() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a < b ? a : b }'; }
clip=1e9
ffmpeg_time=1e9
# The command's own way through RGB and back (command/clip/clip_formats.cpp,
# for a clip without colour tags, as this one is): accurate rounding and
# full chroma interpolation both ways, which cost more than ffmpeg's default
# conversion and are what keep the levels.
levels=scale=flags=accurate_rnd+full_chroma_int
for _ in 1 2; do
  rm -f "$work/graded.mp4"
  clip=$(lower "$clip" "$(seconds "$orvane" apply --stats "$work/coffee.stats" "$work/clip.mp4" \
    -o "$work/graded.mp4" --cube "$work/clip.cube")")
  ffmpeg_time=$(lower "$ffmpeg_time" "$(seconds ffmpeg -nostdin -v error -y -noautorotate \
    -i "$work/clip.mp4" -map 0:v:0 -map 0:a -map_metadata 0 -map_chapters 0 \
    -filter:v:0 "$levels,format=rgb24,lut1d=file=$work/clip.cube:interp=nearest,$levels,format=yuv420p" \
    -c:v:0 libx264 -preset medium -crf 17 -pix_fmt:v:0 yuv420p -c:a:0 copy -fps_mode passthrough \
    "$work/ffmpeg.mp4")")
done

awk -v n="$count" -v s="$series" -v v="$vips_time" -v b="$batch" -v c="$clip" -v f="$ffmpeg_time" \
  -v secs="$clip_seconds" -v cores="$(nproc)" '
BEGIN {
  printf "%d photographs of 4000 x 3000 (JPEG), the real module, %d cores\n", n, cores
  printf "orvane apply --series:                 %7.2f s\n", s
  printf "vips maplut, a process a core:         %7.2f s               ratio %.2f\n", v, s / v
  printf "orvane apply, one run a image:         %7.2f s               ratio %.2f\n", b, s / b
  printf "a 1080p clip of %d s with sound\n", secs
  printf "orvane apply CLIP -o OUT.mp4:          %7.2f s\n", c
  printf "ffmpeg, the same arguments and lut1d:  %7.2f s               ratio %.2f\n", f, c / f
}'
