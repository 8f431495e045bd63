#!/usr/bin/env bash
# Clips graded through ffmpeg as a series of their frames.
#   clips_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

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
  # Decoded to RGB as the command converts (ffmpeg's default interpolates
  # no chroma, which on this pattern's sharp edges is levels apart).
  local to_rgb="scale=flags=accurate_rnd+full_chroma_int,format=rgb24"
  ffmpeg -nostdin -v error -y -noautorotate -i "file:$clip" -vf "$to_rgb,lut1d=file=$work/clip.cube:interp=nearest" -f rawvideo "$work/want.rgb" &&
    ffmpeg -nostdin -v error -y -noautorotate -i "file:$work/-graded.mp4" -vf "$to_rgb" -f rawvideo "$work/got.rgb" &&
    ffmpeg -nostdin -v error -y -noautorotate -i "file:$clip" -vf "$to_rgb" -f rawvideo "$work/was.rgb" || fail "cannot decode the clips"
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

run_case "$@"
