#!/usr/bin/env bash
# Runs given one --stats file in one prefix at once, against one run: RUNS
# concurrent `orvane apply --stats FILE IMAGE -o OUT` (one small image each,
# through the real module, whose pause is most of a run), timed as a whole
# against one such run alone, in three prefixes:
#   holds     the prefix holds FILE's bytes already (FILE kept by the
#             analysis that wrote the prefix's own): the runs share it
#   other     the prefix holds other statistics: each run lends FILE in and
#             holds the prefix alone, so the runs queue
#   node      a node's copy of the prefix (ORVANE_NODE_PREFIX) holding other
#             statistics: the first run puts FILE in, the rest share it
# and RUNS plain `orvane apply IMAGE -o OUT` as the measure of what runs at
# once cost without a statistics file. Prints each time and its ratio to one
# run; the holds and node ratios are the ones to keep near the plain one.
#   bench/shared_stats.sh [RUNS]   (default 8; after scripts/build.sh: dist/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-8}
dist=${ORVANE_DIST:-$root/dist}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "shared_stats: RUNS is a positive number" >&2; exit 2; }
for f in orvane orvane-host.exe Orvane.8bf; do
  [ -f "$dist/$f" ] || { echo "shared_stats: $dist/$f is missing; run scripts/build.sh" >&2; exit 1; }
done
if [ -z "${ORVANE_WORK:-}" ]; then
  # Run inside a private prefix of its own.
  exec "$root/tests/wine/run_in_prefix.sh" "$0" "$runs"
fi
work=$ORVANE_WORK/shared-stats
mkdir -p "$work"
cd "$work"
orvane=$dist/orvane
vips copy "$root/examples/chelsea.png[0]" image.png
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# RUNS runs of "$@" at once, each with its own output; prints the wall time.
at_once() {
  local tag=$1 start pids=() i
  shift
  rm -rf "out-$tag"
  mkdir -p "out-$tag"
  start=$(now)
  for ((i = 0; i < runs; i++)); do
    "$orvane" apply "$@" image.png -o "out-$tag/$i.png" >/dev/null 2>&1 &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i" || { echo "shared_stats: a run of $tag failed" >&2; exit 1; }; done
  seconds "$start" "$(now)"
}

"$orvane" analyze "$root/examples/coffee.jpg" --stats look.stats >/dev/null
"$orvane" apply image.png -o warm.png >/dev/null
start=$(now)
"$orvane" apply --stats look.stats image.png -o one.png >/dev/null
one=$(seconds "$start" "$(now)")

plain=$(at_once plain)
holds=$(at_once holds --stats look.stats)
"$orvane" analyze "$root/examples/chelsea.png" >/dev/null
other=$(at_once other --stats look.stats)
export ORVANE_NODE_PREFIX=$work/node
"$orvane" apply image.png -o node-warm.png >/dev/null 2>&1
node=$(at_once node --stats look.stats)
unset ORVANE_NODE_PREFIX
for tag in holds other node; do
  for ((i = 0; i < runs; i++)); do
    cmp -s "out-$tag/$i.png" one.png || { echo "shared_stats: $tag's result $i is not one run's" >&2; exit 1; }
  done
done

ratio() { awk -v t="$1" -v o="$one" 'BEGIN { printf "%.2f", t / o }'; }
echo "one apply --stats run:                     $one s"
echo "$runs plain apply at once:                    $plain s  ($(ratio "$plain") x one run)"
echo "$runs apply --stats, the prefix holds FILE:   $holds s  ($(ratio "$holds") x one run)"
echo "$runs apply --stats, other statistics:        $other s  ($(ratio "$other") x one run)"
echo "$runs apply --stats, a node's copy:           $node s  ($(ratio "$node") x one run)"
