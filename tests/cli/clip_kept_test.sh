#!/usr/bin/env bash
# End-to-end tests of what a graded clip keeps and what the command refuses
# to read as a clip: the real command and host, under Wine in a prefix of
# their own (run_in_prefix.sh), one case a run:
#   clip_kept_test.sh CASE
# The pass-through probe filter hands every pixel back unchanged, so the
# tables are the identity and a result can be held against its source. Every
# fixture is made here by ffmpeg, a second or so of 64 x 48.
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# A fixture: ffmpeg's arguments after the inputs, the output last.
make_clip() {
  ffmpeg -nostdin -v error -y "$@" || fail "cannot make the fixture ${*: -1}"
}
testsrc() { echo "testsrc2=size=${1:-64x48}:rate=25:duration=${2:-1}"; }

# One field of the first video stream (or the stream named by $3).
video_field() {
  ffprobe -v error -select_streams "${3:-V:0}" -show_entries "stream=$2:stream_tags=alpha_mode" \
    -of default=nw=1:nk=1 "file:$1" | head -1
}
decoded_frames() {
  ffprobe -v error -select_streams V:0 -count_frames -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "file:$1"
}

# Each source to each container: the codec family kept where the container
# plays it, the depth and chroma the row says, every frame decodable, and a
# line for each note the row expects.
case_clip_codecs() {
  make_clip -f lavfi -i "$(testsrc)" -c:v prores_ks -profile:v hq -pix_fmt yuv422p10le "$work/hq.mov"
  make_clip -f lavfi -i "$(testsrc)" -c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=error "$work/hevc.mkv"
  make_clip -f lavfi -i "$(testsrc)" -c:v libvpx-vp9 -pix_fmt yuv420p "$work/vp9.webm"
  make_clip -f lavfi -i "$(testsrc)" -c:v mjpeg -pix_fmt yuvj422p "$work/mjpeg.avi"
  # lavfi rounds a 4:2:0 source to even sides: cropped once 4:4:4.
  make_clip -f lavfi -i "color=c=teal:size=66x50:rate=25:duration=1,format=yuv444p,crop=65:49:0:0" -c:v libx264 "$work/odd.mkv"
  local rows="
hq.mov        .mov  prores  yuv422p10le  64x48 -
hq.mov        .mp4  h264    yuv420p      64x48 -
hevc.mkv      .mp4  hevc    yuv420p10le  64x48 -
hevc.mkv      .mov  hevc    yuv420p10le  64x48 -
vp9.webm      .mkv  vp9     yuv420p      64x48 -
vp9.webm      .mp4  vp9     yuv420p      64x48 -
mjpeg.avi     .mp4  h264    yuvj420p     64x48 -
mjpeg.avi     .mkv  h264    yuvj422p     64x48 -
mjpeg.avi     .mov  prores  yuv422p10le  64x48 -
odd.mkv       .mp4  h264    yuv420p      66x50 odd_side.*66_x_50
odd.mkv       .webm vp9     yuv444p      65x49 -
"
  local src ext codec pix size note out got
  while read -r src ext codec pix size note; do
    [ -n "$src" ] || continue
    out="$work/${src%.*}-to$ext"
    run apply "$work/$src" -o "$out" --plugin "$pass"
    [ "$code" -eq 0 ] || { fail "$src to $ext: exit $code: $(cat "$work/stderr")"; continue; }
    got="$(video_field "$out" codec_name) $(video_field "$out" pix_fmt) $(video_field "$out" width)x$(video_field "$out" height)"
    [ "$got" = "$codec $pix $size" ] || fail "$src to $ext: $got, not $codec $pix $size"
    [ "$(decoded_frames "$out")" = 25 ] || fail "$src to $ext: $(decoded_frames "$out") of 25 frames decode"
    if [ "$note" != - ]; then
      grep -q "note: .*${note//_/ }" "$work/stdout" || fail "$src to $ext: no note matching '${note//_/ }': $(cat "$work/stdout")"
    fi
  done <<<"$rows"
  [ "$(video_field "$work/hq-to.mov" profile)" = HQ ] || fail "ProRes HQ became $(video_field "$work/hq-to.mov" profile)"
  [ "$(video_field "$work/hevc-to.mp4" codec_tag_string)" = hvc1 ] || fail "HEVC in an .mp4 is not tagged hvc1, which Apple's players need"
  [ "$(video_field "$work/mjpeg-to.mp4" profile)" = High ] || fail "an .mp4 from 4:2:2 is $(video_field "$work/mjpeg-to.mp4" profile), not High"
  no_leftovers
}

# Transparency (ProRes 4444, VP9 with alpha) is kept, and counts as an
# image's does: only what is more than half opaque is matched.
case_clip_alpha() {
  # Left half opaque testsrc2, right half transparent pure red.
  local half="[0]format=yuva444p10le,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if(lt(X,32),1023,0)'"
  make_clip -f lavfi -i "$(testsrc)" -filter_complex "$half" -c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le "$work/a4444.mov"
  make_clip -f lavfi -i "$(testsrc)" -vf "format=yuva420p,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if(lt(X,32),255,0)'" \
    -c:v libvpx-vp9 -pix_fmt yuva420p "$work/a.webm"
  expect_ok apply "$work/a4444.mov" -o "$work/a4444-out.mov" --plugin "$pass"
  [ "$(video_field "$work/a4444-out.mov" profile)" = 4444 ] && [[ $(video_field "$work/a4444-out.mov" pix_fmt) == yuva444p* ]] ||
    fail "ProRes 4444 with alpha became $(video_field "$work/a4444-out.mov" profile) $(video_field "$work/a4444-out.mov" pix_fmt)"
  local f
  for f in a4444.mov a4444-out.mov; do
    ffmpeg -nostdin -v error -y -i "file:$work/$f" -vf "format=yuva444p12le,extractplanes=a" -f rawvideo -pix_fmt gray12le "$work/$f.alpha"
  done
  cmp -s "$work/a4444.mov.alpha" "$work/a4444-out.mov.alpha" || fail "the ProRes clip's alpha changed"
  expect_ok apply "$work/a.webm" -o "$work/a-out.webm" --plugin "$pass"
  [ "$(video_field "$work/a-out.webm" alpha_mode)" = 1 ] || fail "VP9's alpha was dropped"
  ffmpeg -nostdin -v error -y -c:v libvpx-vp9 -i "file:$work/a-out.webm" -vf alphaextract -f rawvideo -pix_fmt gray "$work/a-out.alpha"
  "$py" - "$work/a-out.alpha" <<'PY' || fail "the VP9 clip's alpha is not its left half"
import sys
import numpy as np
a = np.fromfile(sys.argv[1], np.uint8).reshape(-1, 48, 64)
sys.exit(0 if a[:, :, :28].min() > 200 and a[:, :, 36:].max() < 50 else 1)
PY
  # Into an .mp4 the alpha cannot go: said, not dropped in silence.
  expect_ok apply "$work/a4444.mov" -o "$work/a4444.mp4" --plugin "$pass"
  grep -q "note: .*holds no transparency" "$work/stdout" || fail "alpha left out of an .mp4 without a note: $(cat "$work/stdout")"
  no_leftovers
}

# Levels through the trip to RGB and back: an 8-bit clip's mean luma stays
# within a tenth of a level (ffmpeg's default conversions lose more than
# one), a 10-bit one keeps its depth and its fine steps (the LUT is looked
# up between its levels, not at 8 bits).
case_clip_levels() {
  # Smooth and inside RGB's gamut, as camera footage is (testsrc2's bars
  # are not: their clipping in RGB moves luma whatever the rounding).
  make_clip -f lavfi -i "color=c=gray:size=64x48:rate=25:duration=1,format=yuv420p,geq=lum='50+X+Y+T*10':cb='128+20*sin(X/9)':cr='128+20*cos(Y/7)'" \
    -c:v libx264 -pix_fmt yuv420p -crf 0 "$work/eight.mp4"
  # A smooth ramp over a quarter of the range: 10-bit steps an 8-bit look-up would merge.
  make_clip -f lavfi -i "color=c=gray:size=64x48:rate=25:duration=1,format=yuv422p10le,geq=lum='400+X*2+Y/8':cb=512:cr=512" \
    -c:v prores_ks -profile:v hq -pix_fmt yuv422p10le "$work/ramp.mov"
  expect_ok apply "$work/eight.mp4" -o "$work/eight-out.mkv" --plugin "$pass"
  expect_ok apply "$work/ramp.mov" -o "$work/ramp-out.mov" --plugin "$pass"
  for f in eight.mp4 eight-out.mkv; do
    ffmpeg -nostdin -v error -y -i "file:$work/$f" -f rawvideo -pix_fmt gray "$work/$f.y"
  done
  for f in ramp.mov ramp-out.mov; do
    ffmpeg -nostdin -v error -y -i "file:$work/$f" -f rawvideo -pix_fmt gray10le "$work/$f.y"
  done
  "$py" - "$work" <<'PY' || fail "the trip through RGB moved the levels"
import sys
import numpy as np
d = sys.argv[1]
was, now = (np.fromfile(f"{d}/{n}.y", np.uint8).astype(float) for n in ("eight.mp4", "eight-out.mkv"))
print(f"8-bit mean luma {was.mean():.3f} -> {now.mean():.3f}")
rw, rn = (np.fromfile(f"{d}/{n}.y", np.uint16).astype(float) for n in ("ramp.mov", "ramp-out.mov"))
print(f"10-bit: {len(np.unique(rw))} -> {len(np.unique(rn))} distinct levels, mean moved {abs(rn.mean() - rw.mean()):.2f}")
ok = abs(now.mean() - was.mean()) < 0.1 and len(np.unique(rn)) > 0.9 * len(np.unique(rw)) and abs(rn.mean() - rw.mean()) < 1
sys.exit(0 if ok else 1)
PY
  [ "$(video_field "$work/ramp-out.mov" pix_fmt)" = yuv422p10le ] || fail "the 10-bit clip lost its depth: $(video_field "$work/ramp-out.mov" pix_fmt)"
  no_leftovers
}

# What travels with the picture: audio the container cannot take is
# re-encoded, the sampling counts the video's own frames, the field order,
# attachments and cover art stay, HDR is said.
case_clip_contents() {
  make_clip -f lavfi -i "$(testsrc)" -f lavfi -i sine=duration=1 -c:v libx264 -c:a pcm_s16le "$work/pcm.mov"
  make_clip -f lavfi -i "$(testsrc)" -f lavfi -i sine=duration=1 -c:v libx264 -c:a flac "$work/flac.mkv"
  for f in pcm.mov flac.mkv; do
    expect_ok apply "$work/$f" -o "$work/$f.mp4" --plugin "$pass"
    [ "$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of default=nw=1:nk=1 "file:$work/$f.mp4")" = aac ] ||
      fail "$f's audio did not become AAC in the .mp4"
  done
  expect_ok apply "$work/pcm.mov" -o "$work/pcm-out.mov" --plugin "$pass"
  [ "$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of default=nw=1:nk=1 "file:$work/pcm-out.mov")" = pcm_s16le ] ||
    fail "a .mov's PCM was re-encoded, though a .mov holds it"

  # Two seconds of video at 50 frames a second under ten of sound.
  make_clip -f lavfi -i "testsrc2=size=64x48:rate=50:duration=2" -f lavfi -i sine=duration=10 -c:v libx264 -c:a aac "$work/long-sound.mkv"
  expect_ok apply "$work/long-sound.mkv" -o "$work/long-sound-out.mkv" --plugin "$pass"
  grep -q '^finding one set of tables for 64 frames' "$work/stdout" || fail "not 64 frames sampled over the video: $(cat "$work/stdout")"

  make_clip -f lavfi -i "$(testsrc 64x48 1),setfield=tff" -c:v libx264 -flags +ildct+ilme -top 1 "$work/tff.mkv"
  printf 'not really a font' >"$work/font.ttf"
  make_clip -f lavfi -i "$(testsrc)" -c:v libx264 -attach "$work/font.ttf" -metadata:s:t mimetype=font/ttf "$work/font.mkv"
  make_clip -f lavfi -i "$(testsrc)" -f lavfi -i "color=c=blue:size=32x32:duration=0.04" -map 0 -map 1 -c:v:0 libx264 -c:v:1 png \
    -disposition:v:1 attached_pic -frames:v:1 1 "$work/cover.mp4"
  make_clip -f lavfi -i "$(testsrc)" -c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=error \
    -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc "$work/pq.mkv"
  expect_ok apply "$work/tff.mkv" -o "$work/tff-out.mkv" --plugin "$pass"
  [ "$(video_field "$work/tff-out.mkv" field_order)" = tt ] || fail "the field order became $(video_field "$work/tff-out.mkv" field_order)"
  expect_ok apply "$work/font.mkv" -o "$work/font-out.mkv" --plugin "$pass"
  [ "$(ffprobe -v error -select_streams t -show_entries stream_tags=filename -of default=nw=1:nk=1 "file:$work/font-out.mkv")" = font.ttf ] ||
    fail "the attached font was dropped"
  expect_ok apply "$work/cover.mp4" -o "$work/cover-out.mp4" --plugin "$pass"
  [ "$(ffprobe -v error -show_entries stream_disposition=attached_pic -of default=nw=1:nk=1 "file:$work/cover-out.mp4" | tr -d '\n')" = 01 ] ||
    fail "the cover art was dropped or graded as the picture"
  [ "$(decoded_frames "$work/cover-out.mp4")" = 25 ] || fail "the cover art took the clip's place"
  expect_ok apply "$work/pq.mkv" -o "$work/pq-out.mkv" --plugin "$pass"
  grep -q 'note: .*HDR (PQ)' "$work/stdout" || fail "HDR graded without a word: $(cat "$work/stdout")"
  [ "$(video_field "$work/pq-out.mkv" color_transfer) $(video_field "$work/pq-out.mkv" pix_fmt)" = "smpte2084 yuv420p10le" ] ||
    fail "the HDR clip lost its transfer or depth"
  no_leftovers
}

# Files that are no clip of their own, clips cut short or damaged, frames
# too large: one line, exit 1, nothing written; the LUT folder a killed run
# left goes.
case_clip_refused() {
  make_clip -f lavfi -i "$(testsrc)" -c:v libx264 -f mpegts "$work/other.ts"
  printf '#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\nother.ts\n#EXT-X-ENDLIST\n' >"$work/playlist.mp4"
  printf 'ffconcat version 1.0\nfile other.ts\n' >"$work/list.mkv"
  make_clip -f lavfi -i "$(testsrc)" -c:v mjpeg -f image2 "$work/frame-%03d.jpg"
  cp "$work/frame-001.jpg" "$work/picture.mov"
  make_clip -f lavfi -i "testsrc2=size=640x360:rate=25:duration=4" -c:v libx264 -preset ultrafast -movflags +faststart "$work/whole.mp4"
  head -c $(($(stat -c %s "$work/whole.mp4") / 3)) "$work/whole.mp4" >"$work/cut.mp4"
  make_clip -i "$work/whole.mp4" -c copy "$work/whole.mkv"
  head -c $(($(stat -c %s "$work/whole.mkv") / 3)) "$work/whole.mkv" >"$work/cut.mkv"
  # Whole, but a stretch of its frames overwritten: the decode reports it.
  cp "$work/whole.mp4" "$work/mangled.mp4"
  head -c 20000 /dev/zero | tr '\0' '\377' | dd of="$work/mangled.mp4" bs=1 seek=$(($(stat -c %s "$work/whole.mp4") / 2)) conv=notrunc status=none
  make_clip -f lavfi -i "color=size=30002x16:rate=25:duration=0.04" -c:v mjpeg -pix_fmt yuvj420p "$work/wide.avi"
  local f want
  for f in playlist.mp4:hls list.mkv:concat picture.mov:no.clip cut.mp4:cut.short cut.mkv:damaged mangled.mp4:damaged wide.avi:more.than.an.image; do
    want=${f#*:}
    f=${f%%:*}
    run apply "$work/$f" -o "$work/$f-out.mkv" --plugin "$pass"
    [ "$code" -eq 1 ] && [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -q "^orvane: cannot read $work/$f: .*${want//./ }" "$work/stderr" ||
      fail "$f: exit $code, wanted one line about '${want//./ }': $(cat "$work/stderr")"
    [ ! -e "$work/$f-out.mkv" ] || fail "$f: an output was written"
  done
  run apply "$work/cut.mp4" -o "$work/cut-out.mkv" --plugin "$pass" --partial-clip
  [ "$code" -eq 0 ] && grep -q "note: .*cut short: [0-9]* of the 100 frames" "$work/stdout" ||
    fail "--partial-clip: exit $code, $(cat "$work/stdout" "$work/stderr")"

  # A LUT folder no run holds goes; one a live run holds stays.
  local tmp=${TMPDIR:-/tmp} dead live
  dead=$(mktemp -d "$tmp/orvane-lut-XXXXXX") && echo 'LUT_1D_SIZE 2' >"$dead/look.cube"
  live=$(mktemp -d "$tmp/orvane-lut-XXXXXX") && echo 'LUT_1D_SIZE 2' >"$live/look.cube"
  flock "$live" sleep 60 &
  local holder=$! i
  for i in $(seq 1 200); do
    flock -n "$live" true || break  # held
    sleep 0.05
  done
  expect_ok apply "$work/whole.mp4" -o "$work/whole-out.mkv" --plugin "$pass"
  [ ! -e "$dead" ] || fail "the LUT folder of a dead run was left: $dead"
  [ -e "$live/look.cube" ] || fail "a live run's LUT folder was taken"
  kill "$holder"
  wait "$holder" 2>/dev/null
  rm -rf "$live"

  # kill -9 while ffmpeg encodes leaves the LUT folder; the next clip's run
  # removes it.
  make_clip -f lavfi -i "testsrc2=size=640x360:rate=25:duration=20" -c:v libx264 -preset ultrafast "$work/long.mp4"
  mkdir -p "$work/tmp"
  TMPDIR=$work/tmp "$orvane" apply "$work/long.mp4" -o "$work/long-out.mkv" --plugin "$pass" >/dev/null 2>&1 &
  local pid=$!
  for i in $(seq 1 600); do
    [ -n "$(find "$work" -maxdepth 1 -name '.long-out.mkv.orvane-*')" ] && break
    sleep 0.05
  done
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  # Its ffmpeg runs in a group of its own, and outlives it; its host ends
  # on its own, and the prefix is quiet again only once it has.
  for i in $(pgrep -f -- "$work/.long-out.mkv"); do kill -9 "$i"; done
  for i in $(seq 1 200); do
    [ "$(hosts_left)" -eq 0 ] && break
    sleep 0.05
  done
  [ -n "$(find "$work/tmp" -maxdepth 1 -name 'orvane-lut-*')" ] || fail "kill -9 left no LUT folder: the test saw no encode"
  TMPDIR=$work/tmp "$orvane" apply "$work/whole.mp4" -o "$work/after-kill.mkv" --plugin "$pass" >"$work/stdout" 2>&1 ||
    fail "the run after kill -9: $(cat "$work/stdout")"
  [ -z "$(find "$work/tmp" -maxdepth 1 -name 'orvane-lut-*')" ] || fail "the killed run's LUT folder stayed: $(ls -A "$work/tmp")"
  no_leftovers
}

# The page of a clip: "a clip", not "1 image", and a portrait clip upright.
case_clip_page() {
  make_clip -f lavfi -i "$(testsrc)" -c:v libx264 "$work/flat.mp4"
  make_clip -i "$work/flat.mp4" -c copy -metadata:s:v:0 rotate=-90 "$work/portrait.mp4"
  expect_ok apply "$work/portrait.mp4" -o "$work/portrait-out.mp4" --plugin "$pass" --report "$work/page"
  grep -q '1 image' "$work/page/index.html" && fail "the clip's page counts an image"
  grep -q 'a clip applied' "$work/page/index.html" || fail "the clip's page does not say it is a clip"
  local thumb
  for thumb in "$work"/page/img/*.jpg; do
    [ "$(vipsheader -f height "$thumb")" -gt "$(vipsheader -f width "$thumb")" ] ||
      fail "$(basename "$thumb") of a portrait clip lies on its side: $(vipsheader "$thumb")"
  done
}

run_case "$@"
