#!/usr/bin/env bash
# A long --from list: the time the command takes before its first image with
# COUNT names (hard links to one small image) against the time `stat` takes
# over every name, in the same run. The command's own fixed cost (Wine's
# start, the first image) is measured with a list of one name and taken off,
# so the ratio is what the list itself costs:
#   (first image with COUNT names - first image with one) / stat of every name
# It should stay under 1.5 however long the list. Then the time a SIGTERM,
# sent when the first image is done, takes to end the run.
#   bench/long_list.sh [COUNT]     (default 100000; after scripts/build.sh win32 command)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-100000}
dist=${ORVANE_DIST:-$root/dist}
probe=${ORVANE_PROBE_DIR:-$root/build/win32/probe}/probe_pass_through.8bf
for f in "$dist/orvane" "$dist/orvane-host.exe" "$probe"; do
  [ -f "$f" ] || { echo "long_list: $f is missing; run scripts/build.sh win32 command" >&2; exit 1; }
done
[[ $count =~ ^[1-9][0-9]*$ ]] || { echo "long_list: COUNT is a positive number" >&2; exit 2; }

if [ -z "${ORVANE_WORK:-}" ]; then
  # In a private prefix of its own.
  ORVANE_DIST=$dist exec "$root/tests/wine/run_in_prefix.sh" "$0" "$count"
fi
work=$ORVANE_WORK/long-list
mkdir -p "$work/names"
/usr/bin/python3 - "$work" "$count" <<'PY'
import os, sys
from PIL import Image
work, count = sys.argv[1], int(sys.argv[2])
first = f"{work}/names/image-000000.png"
Image.new("RGB", (64, 48), (90, 120, 150)).save(first)
with open(f"{work}/list.txt", "w") as names:
    names.write(first + "\n")
    source = first
    for i in range(1, count):
        name = f"{work}/names/image-{i:06d}.png"
        if i % 50000 == 0:  # a file system's limit of links to one file
            Image.new("RGB", (64, 48), (90, 120, 150)).save(name)
            source = name
        else:
            os.link(source, name)
        names.write(name + "\n")
with open(f"{work}/one.txt", "w") as one:
    one.write(first + "\n")
PY

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

# Seconds from the start until the first image's line; the run is then
# stopped with SIGTERM, and the seconds that takes go to $stop_seconds.
first_image() {
  local list=$1 out=$2 start pid stopped
  rm -rf "$out"
  start=$(now)
  "$dist/orvane" apply --from "$list" --out-dir "$out" --plugin "$probe" --jobs 1 \
    >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  until grep -q '^\[1/' "$work/stdout"; do
    kill -0 "$pid" 2>/dev/null || { echo "long_list: the run ended first: $(cat "$work/stderr")" >&2; exit 1; }
    sleep 0.01
  done
  first_seconds=$(since "$start")
  stopped=$(now)
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  stop_seconds=$(since "$stopped")
}

start=$(now)
xargs -d '\n' stat -L --format=%i <"$work/list.txt" >/dev/null
stat_seconds=$(since "$start")
first_image "$work/one.txt" "$work/out-one"  # Wine's first start in the prefix
first_image "$work/one.txt" "$work/out-one"
fixed=$first_seconds
first_image "$work/list.txt" "$work/out-all"
awk -v n="$count" -v s="$stat_seconds" -v f="$fixed" -v t="$first_seconds" -v q="$stop_seconds" 'BEGIN {
  printf "stat of %d names: %.3f s\n", n, s
  printf "first image with one name: %.3f s; with %d names: %.3f s\n", f, n, t
  printf "the list costs %.2f x the stat of every name (goal: under 1.5)\n", (t - f) / s
  printf "SIGTERM after the first image ended the run in %.3f s\n", q
}'
