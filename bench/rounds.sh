#!/usr/bin/env bash
# What a batch of one round costs against one image, and what match costs
# against analyze then apply, through the real module in one private prefix,
# as ratios in the same run:
#   - COUNT small images (640 x 480 PNG) with --jobs COUNT, against one of
#     them alone (`apply IMAGE -o OUT`): one round is due, so the ratio is
#     near 1; the batch's outputs against
#     --jobs 1's over the first four;
#   - `match REF` + COUNT photographs of 4000 x 3000 (JPEG at quality 92)
#     with the default jobs, against `analyze REF` then `apply` of the same
#     photographs with the default jobs; match's outputs must be the bytes
#     of `apply` with the statistics match kept. Each timed run is the mean
#     of three started at different fractions of a second (see phases).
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

# The module's pause ends on a whole second, so a run's time moves by up to
# a second with the fraction of the second it starts in. Each timed run is
# made at three fractions, a third of a second apart, and their mean taken:
# what a run costs on average, wherever in its second a user starts it.
phases=(0.05 0.38 0.71)
at_phase() {  # sleeps until the next time the clock's fraction is $1
  sleep "$(awk -v now="$(date +%s.%N)" -v p="$1" 'BEGIN { f = now - int(now); printf "%.3f", (f < p ? p : 1 + p) - f }')"
}

# Seconds a run of orvane takes, started at the phase; it must succeed.
seconds() {
  local phase=$1 start status=0
  shift
  at_phase "$phase"
  start=$(date +%s.%N)
  "$orvane" "$@" >"$work/last.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { echo "rounds: orvane $* failed:" >&2; tail -n 5 "$work/last.log" >&2; exit 1; }
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", b - a }'
}
mean() { printf '%s\n' "$@" | awk '{ t += $1 } END { printf "%.3f\n", t / NR }'; }

"$orvane" analyze "$ref" >/dev/null
# The prefix's first start and the page cache are not measured.
"$orvane" apply "${small[0]}" -o "$work/warm.png" >/dev/null
read -r load1 _ </proc/loadavg

ones=() batches=()
for phase in "${phases[@]}"; do
  ones+=("$(seconds "$phase" apply "${small[0]}" -o "$work/one.png")")
  rm -rf "$work/batch"
  batches+=("$(seconds "$phase" apply "${small[@]}" --out-dir "$work/batch" --jobs "$count")")
done
one=$(mean "${ones[@]}")
batch=$(mean "${batches[@]}")
rounds_line=$(grep -o 'applied .*' "$work/last.log" | tail -n 1)
seconds 0 apply "${small[@]:0:4}" --out-dir "$work/batch-one" --jobs 1 >/dev/null
for f in "${small[@]:0:4}"; do
  cmp -s "$work/batch-one/${f##*/}" "$work/batch/${f##*/}" ||
    { echo "rounds: ${f##*/} differs between --jobs 1 and --jobs $count" >&2; exit 1; }
done

# The module masks the statistics it stores with a seed from the clock, and
# what they give back differs by a rounding from one analysis to another,
# enough to move a level here and there: match is held to an apply with its
# own statistics, not to the next analysis's.
matches=() splits=()
for phase in "${phases[@]}"; do
  rm -rf "$work/match" "$work/match-apply" "$work/apply"
  matches+=("$(seconds "$phase" match "$ref" "${photos[@]}" --out-dir "$work/match")")
  seconds 0 apply "${photos[@]}" --out-dir "$work/match-apply" >/dev/null
  for f in "${photos[@]}"; do
    cmp -s "$work/match/${f##*/}" "$work/match-apply/${f##*/}" ||
      { echo "rounds: ${f##*/} differs between match and apply with its statistics" >&2; exit 1; }
  done
  at_phase "$phase"
  start=$(date +%s.%N)
  "$orvane" analyze "$ref" >/dev/null
  "$orvane" apply "${photos[@]}" --out-dir "$work/apply" >/dev/null 2>&1 ||
    { echo "rounds: analyze then apply failed" >&2; exit 1; }
  splits+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", b - a }')")
done
match=$(mean "${matches[@]}")
split=$(mean "${splits[@]}")
read -r load2 _ </proc/loadavg

awk -v n="$count" -v one="$one" -v batch="$batch" -v tmatch="$match" -v tsplit="$split" \
  -v l1="$load1" -v l2="$load2" -v cores="$(nproc)" -v said="$rounds_line" 'BEGIN {
  printf "%d cores; load average %.1f before, %.1f after (other work on the machine)\n", cores, l1, l2
  printf "(each the mean of three runs started at different fractions of a second)\n"
  printf "one small image, apply:             %6.2f s\n", one
  printf "%d small images, --jobs %d:         %6.2f s  %.2f x one image (%s)\n", n, n, batch, batch / one, said
  printf "match REF + %d photographs:         %6.2f s\n", n, tmatch
  printf "analyze REF, then apply of them:    %6.2f s  match: %.2f x (the bytes of apply with its statistics)\n", tsplit, tmatch / tsplit
}'
