#!/usr/bin/env bash
# What a batch of one round costs against one image, and what match costs
# against analyze then apply, through the real module in one private prefix,
# as ratios in the same run:
#   - COUNT small images (640 x 480 PNG) with --jobs COUNT, against one of
#     them alone (`apply IMAGE -o OUT`): one round is due, so the ratio is
#     near 1 (each run the quicker of two); the batch's outputs against
#     --jobs 1's over the first four;
#   - `match REF` + COUNT photographs of 4000 x 3000 (JPEG at quality 92)
#     with the default jobs, against `analyze REF` then `apply` of the same
#     photographs with the default jobs; their outputs must be the same bytes.
#   bench/rounds.sh [COUNT]   (default 48; after scripts/build.sh win32 command)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-48}
dist=${ORVANE_DIST:-$root/dist}
py=/usr/bin/python3
for f in orvane orvane-host.exe Orvane.8bf; do
  [ -f "$dist/$f" ] || { echo "rounds: $dist/$f is missing; run scripts/build.sh" >&2; exit 1; }
done
[[ $count =~ ^[1-9][0-9]*$ ]] || { echo "rounds: COUNT is a positive number" >&2; exit 2; }
if [ -z "${ORVANE_WORK:-}" ]; then
  exec "$root/tests/wine/run_in_prefix.sh" "$0" "$count"
fi
work=$ORVANE_WORK/rounds
mkdir -p "$work/small" "$work/photos"
orvane=$dist/orvane
ref=$root/examples/coffee.jpg

echo "making $count small images and $count photographs of 4000 x 3000" >&2
"$py" "$root/bench/make_photos.py" "$root/examples" "$work/photos" "$count" "$work/small"
mapfile -t small < <(find "$work/small" -name '*.png' | sort)
mapfile -t photos < <(find "$work/photos" -name '*.jpg' | sort)

# Seconds a run of orvane takes; it must succeed.
seconds() {
  local start status=0
  start=$(date +%s.%N)
  "$orvane" "$@" >"$work/last.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { echo "rounds: orvane $* failed:" >&2; tail -n 5 "$work/last.log" >&2; exit 1; }
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", b - a }'
}
quicker() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'; }

"$orvane" analyze "$ref" >/dev/null
# The prefix's first start and the page cache are not measured.
"$orvane" apply "${small[0]}" -o "$work/warm.png" >/dev/null
read -r load1 _ </proc/loadavg

one_a=$(seconds apply "${small[0]}" -o "$work/one-a.png")
batch_a=$(seconds apply "${small[@]}" --out-dir "$work/batch-a" --jobs "$count")
one_b=$(seconds apply "${small[0]}" -o "$work/one-b.png")
batch_b=$(seconds apply "${small[@]}" --out-dir "$work/batch-b" --jobs "$count")
one=$(quicker "$one_a" "$one_b")
batch=$(quicker "$batch_a" "$batch_b")
rounds_line=$(grep -o 'applied .*' "$work/last.log" | tail -n 1)
seconds apply "${small[@]:0:4}" --out-dir "$work/batch-one" --jobs 1 >/dev/null
for f in "${small[@]:0:4}"; do
  cmp -s "$work/batch-one/${f##*/}" "$work/batch-a/${f##*/}" ||
    { echo "rounds: ${f##*/} differs between --jobs 1 and --jobs $count" >&2; exit 1; }
done

match=$(seconds match "$ref" "${photos[@]}" --out-dir "$work/match")
start=$(date +%s.%N)
seconds analyze "$ref" >/dev/null
seconds apply "${photos[@]}" --out-dir "$work/apply" >/dev/null
split=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", b - a }')
for f in "${photos[@]}"; do
  cmp -s "$work/match/${f##*/}" "$work/apply/${f##*/}" ||
    { echo "rounds: ${f##*/} differs between match and analyze then apply" >&2; exit 1; }
done
read -r load2 _ </proc/loadavg

awk -v n="$count" -v one="$one" -v batch="$batch" -v tmatch="$match" -v tsplit="$split" \
  -v l1="$load1" -v l2="$load2" -v cores="$(nproc)" -v said="$rounds_line" 'BEGIN {
  printf "%d cores; load average %.1f before, %.1f after (other work on the machine)\n", cores, l1, l2
  printf "one small image, apply:             %6.2f s\n", one
  printf "%d small images, --jobs %d:         %6.2f s  %.2f x one image (%s)\n", n, n, batch, batch / one, said
  printf "match REF + %d photographs:         %6.2f s\n", n, tmatch
  printf "analyze REF, then apply of them:    %6.2f s  match: %.2f x (the same bytes)\n", tsplit, tmatch / tsplit
}'
