#!/usr/bin/env bash
# The batch speed of the orvane command on this machine: COUNT photographs of
# 4000 x 3000 (JPEG at quality 92) through the real module, in one run and
# one private prefix: with the default --jobs (three runs started at
# different fractions of a second, their mean), and with --jobs 52 (the count
# the command chose on this machine before its workers were sized from what
# they measure; ORVANE_BASELINE_JOBS changes it); then the first SUBSET with
# --jobs 1, which must write the same bytes as the default. Prints the rates,
# their ratio, and the two bounds of this machine:
#   cores  / the CPU seconds of one image at a time (the --jobs 1 run's,
#            command, host and Wine's own processes), which a batch's own
#            costs cannot inflate
#   memory / (what a worker of the batch holds x the time an image holds it)
# with the share of the lower that each rate reaches; and an image's CPU
# seconds inside the batch beside the floor (`vips maplut` at the same
# settings plus `vips hist_find`, one image after another), and a worker's
# peak memory.
#   bench/batch.sh [COUNT [SUBSET]]   (default 480 and 12; after scripts/build.sh: dist/)
# Measured: wall time around each run; CPU: /usr/bin/time over the command
# and the host processes it waits for, plus what the prefix's own processes
# (wineserver above all) spend meanwhile, read from /proc; a worker's memory:
# the peak of the command's and its host's proportional set sizes (shared
# pages counted once), summed, during the --jobs 1 run (so the command's fixed
# share is counted in, once), and their resident sets beside; and the same
# peak of the whole default run over its workers, which share the batch's
# pool of pixel slots (the memory's bound is taken from this one); the
# default's workers: the most host processes seen alive at once; the rest of the
# machine: its load average and busy share before the runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-480}
subset=${2:-12}
baseline_jobs=${ORVANE_BASELINE_JOBS:-52}
dist=${ORVANE_DIST:-$root/dist}
py=/usr/bin/python3
for f in orvane orvane-host.exe Orvane.8bf; do
  [ -f "$dist/$f" ] || { echo "batch: $dist/$f is missing; run scripts/build.sh" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "batch: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
[[ $count =~ ^[1-9][0-9]*$ && $subset =~ ^[1-9][0-9]*$ ]] ||
  { echo "batch: COUNT and SUBSET are positive numbers" >&2; exit 2; }
[ "$subset" -le "$count" ] || subset=$count
command -v vips >/dev/null || { echo "batch: vips is missing (Debian package libvips-tools)" >&2; exit 1; }

if [ -z "${ORVANE_WORK:-}" ]; then
  # Run inside a private prefix of its own.
  exec "$root/tests/wine/run_in_prefix.sh" "$0" "$count" "$subset"
fi
work=$ORVANE_WORK/batch
mkdir -p "$work/photos"
orvane=$dist/orvane

# At most 48 different photographs, each under several names beyond that:
# the files are read from the page cache either way, and making them is
# the slow part.
unique=$((count < 48 ? count : 48))
echo "making $unique photographs of 4000 x 3000 ($count names)" >&2
"$py" "$root/bench/make_photos.py" "$root/examples" "$work/photos" "$unique"
for ((i = unique; i < count; i++)); do
  ln "$work/photos/photo-$(printf %03d $((i % unique))).jpg" "$work/photos/photo-$(printf %03d "$i").jpg"
done
mapfile -t photos < <(find "$work/photos" -name '*.jpg' | sort)
first=("${photos[@]:0:subset}")

# The CPU seconds the prefix's long-lived processes (wineserver, Wine's own
# services) have spent, by process, to subtract one reading from a later one.
prefix_cpu() {
  "$py" - "$WINEPREFIX" <<'PY'
import os, sys
want = b"WINEPREFIX=" + os.fsencode(sys.argv[1])
tick = os.sysconf("SC_CLK_TCK")
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            if want not in f.read().split(b"\0"):
                continue
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        print(pid, fields[19], (int(fields[11]) + int(fields[12])) / tick)
    except OSError:
        pass
PY
}
cpu_since() {  # BEFORE AFTER: the seconds spent in between, by the same processes
  "$py" - "$1" "$2" <<'PY'
import sys
def read(path):
    with open(path) as f:
        return {(p, start): float(t) for p, start, t in (line.split() for line in f)}
before, after = read(sys.argv[1]), read(sys.argv[2])
print(f"{sum(t - before.get(k, 0.0) for k, t in after.items()):.3f}")
PY
}

# Runs PID's process tree until it ends; prints the peak of its resident
# sets, summed, in kB, the most host processes alive in it at once, and
# with "pss" the peak of its proportional set sizes, summed, in kB, and
# the host processes' share of that peak.
watch_tree() {
  "$py" - "$1" "${2:-}" <<'PY'
import os, sys, time
root, want_pss = sys.argv[1], sys.argv[2] == "pss"
peak = hosts_max = pss_peak = pss_hosts = 0
def pss(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            return next((int(l.split()[1]) for l in f if l.startswith("Pss:")), 0)
    except OSError:
        return 0
while os.path.exists(f"/proc/{root}"):
    parent, rss, host = {}, {}, set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                parent[pid] = f.read().rsplit(")", 1)[1].split()[1]
            with open(f"/proc/{pid}/status") as f:
                rss[pid] = next((int(l.split()[1]) for l in f if l.startswith("VmRSS:")), 0)
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"orvane-host.exe" in f.read():
                    host.add(pid)
        except OSError:
            pass
    tree = {root}
    grew = True
    while grew:
        grew = False
        for pid, ppid in parent.items():
            if ppid in tree and pid not in tree:
                tree.add(pid)
                grew = True
    peak = max(peak, sum(rss.get(p, 0) for p in tree))
    hosts_max = max(hosts_max, len(tree & host))
    if want_pss:
        sizes = {p: pss(p) for p in tree}
        if sum(sizes.values()) > pss_peak:
            pss_peak = sum(sizes.values())
            pss_hosts = sum(v for p, v in sizes.items() if p in host)
    time.sleep(0.1)
print(peak, hosts_max, pss_peak, pss_hosts)
PY
}

# A run's time moves by up to a second with the fraction of the second it
# starts in (the module's pause ends on whole seconds), so the default's
# is the mean of three runs started a third of a second apart.
phases=(0.05 0.38 0.71)
at_phase() {  # sleeps until the next time the clock's fraction is $1
  sleep "$(awk -v now="$(date +%s.%N)" -v p="$1" 'BEGIN { f = now - int(now); printf "%.3f", (f < p ? p : 1 + p) - f }')"
}

# One timed run: NAME, WATCH (pss or -), the images' count, then the
# options; started at the clock's fraction $phase when that is set. Leaves
# in $work/NAME.* the wall seconds, the CPU seconds and what watch_tree saw.
timed_run() {
  local name=$1 watch=$2 n=$3
  shift 3
  local start end
  prefix_cpu >"$work/$name.cpu-before"
  head -n 1 /proc/stat >"$work/$name.stat-before"
  [ -z "${phase:-}" ] || at_phase "$phase"
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S' -o "$work/$name.time" \
    "$orvane" apply "${photos[@]:0:n}" --out-dir "$work/out-$name" "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  watch_tree "$pid" "$watch" >"$work/$name.watch" &
  local watcher=$!
  local status=0
  wait "$pid" || status=$?
  end=$(date +%s.%N)
  head -n 1 /proc/stat >"$work/$name.stat-after"
  wait "$watcher" || true
  if [ "$status" -ne 0 ]; then
    echo "batch: orvane apply $* failed:" >&2
    tail -n 5 "$work/$name.log" >&2
    exit 1
  fi
  prefix_cpu >"$work/$name.cpu-after"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }' >"$work/$name.wall"
  cpu_since "$work/$name.cpu-before" "$work/$name.cpu-after" >"$work/$name.cpu-wine"
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/$name.time" >"$work/$name.cpu-own"
  # The whole machine's busy share meanwhile, every process's (cpu line of
  # /proc/stat: user nice system idle iowait ...).
  cat "$work/$name.stat-before" "$work/$name.stat-after" | awk '
    { idle[NR] = $5 + $6; total[NR] = 0; for (i = 2; i <= 9; i++) total[NR] += $i }
    END { printf "%.2f\n", 1 - (idle[2] - idle[1]) / (total[2] - total[1]) }' >"$work/$name.busy"
}

"$orvane" analyze "$root/examples/coffee.jpg" >/dev/null
# An idle Wine program through the whole measurement keeps the prefix's own
# processes (wineserver, Wine's services) alive from one reading of /proc to
# the next, so what they spend is all seen.
mkfifo "$work/keep"
sleep 86400 >"$work/keep" &
keeper=$!
WINEDEBUG=-all wine cmd.exe <"$work/keep" >/dev/null 2>&1 &
trap 'kill "$keeper" 2>/dev/null || true' EXIT
# The prefix's first start and the page cache are not measured.
"$orvane" apply "${photos[0]}" --out-dir "$work/warm" >/dev/null

# What else the machine was doing: its load and busy share over 5 s.
read -r load1 _ </proc/loadavg
head -n 1 /proc/stat >"$work/idle-before"
sleep 5
head -n 1 /proc/stat >"$work/idle-after"
before_busy=$(cat "$work/idle-before" "$work/idle-after" | awk '
  { idle[NR] = $5 + $6; total[NR] = 0; for (i = 2; i <= 9; i++) total[NR] += $i }
  END { printf "%.2f\n", 1 - (idle[2] - idle[1]) / (total[2] - total[1]) }')

# The floor: libvips mapping the subset through a table at the same
# settings and counting its levels, one process a step, one image after
# another: what the module's two passes do around a decode and an encode.
mkdir -p "$work/out-floor"
vips identity "$work/lut.v"
# One libvips thread, as the batch decodes and encodes each image on one.
VIPS_CONCURRENCY=1 /usr/bin/time -f '%U %S' -o "$work/floor.time" bash -c '
  out=$1 lut=$2; shift 2
  for f in "$@"; do
    vips maplut "$f" "$out/${f##*/}[Q=95]" "$lut"
    vips hist_find "$f" "$out/${f##*/}.hist.v"
  done' _ "$work/out-floor" "$work/lut.v" "${first[@]}"
floor_cpu=$(awk -v n="$subset" '{ printf "%.3f\n", ($1 + $2) / n }' "$work/floor.time")

echo "running $count with the default jobs three times, then with --jobs $baseline_jobs, then $subset with --jobs 1" >&2
mkdir -p "$work/out-baseline" "$work/out-one"
for k in 0 1 2; do
  mkdir -p "$work/out-default$k"
  phase=${phases[k]} timed_run "default$k" pss "$count"
done
timed_run baseline - "$count" --jobs "$baseline_jobs"
timed_run one pss "$subset" --jobs 1
# The default's figures: the means of its three runs (its workers and its
# memory from the first).
for what in wall cpu-own cpu-wine busy; do
  cat "$work"/default[012].$what | awk '{ t += $1 } END { printf "%.3f\n", t / NR }' >"$work/default.$what"
done
cp "$work/default0.watch" "$work/default.watch"
walls=$(cat "$work"/default[012].wall | paste -sd ' ')

for f in "${first[@]}"; do
  name=${f##*/}
  for other in default0 default1 default2 baseline; do
    cmp -s "$work/out-one/$name" "$work/out-$other/$name" ||
      { echo "batch: $name differs between --jobs 1 and the $other run" >&2; exit 1; }
  done
done

read -r _ workers default_pss _ <"$work/default.watch"
read -r _ baseline_workers _ <"$work/baseline.watch"
read -r worker_rss _ worker_pss host_pss <"$work/one.watch"
cores=$(nproc)
memory_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
awk -v n="$count" -v sub_n="$subset" -v t1="$(cat "$work/one.wall")" \
  -v td="$(cat "$work/default.wall")" -v tb="$(cat "$work/baseline.wall")" \
  -v own1="$(cat "$work/one.cpu-own")" -v wine1="$(cat "$work/one.cpu-wine")" \
  -v dcpu="$(cat "$work/default.cpu-own")" -v dwine="$(cat "$work/default.cpu-wine")" \
  -v bcpu="$(cat "$work/baseline.cpu-own")" -v bwine="$(cat "$work/baseline.cpu-wine")" \
  -v cores="$cores" -v mem="$memory_kb" -v pss="$worker_pss" -v rss="$worker_rss" -v hpss="$host_pss" -v dpss="$default_pss" \
  -v workers="$workers" -v bworkers="$baseline_workers" -v bjobs="$baseline_jobs" \
  -v busy="$(cat "$work/default.busy")" -v bbusy="$(cat "$work/baseline.busy")" \
  -v load1="$load1" -v before="$before_busy" -v floor="$floor_cpu" \
  -v phases="${phases[*]}" -v walls="$walls" '
BEGIN {
  per_cpu = (dcpu + dwine) / n # CPU seconds an image costs, in the default'"'"'s run
  per_cpu1 = (own1 + wine1) / sub_n  # and one image at a time
  per_wall = t1 / sub_n        # seconds an image holds its worker
  cpu_bound = cores / per_cpu1
  batch_pss = dpss / workers    # the peak of the default run, shared among its workers
  mem_bound = (mem / batch_pss) / per_wall
  lower = cpu_bound < mem_bound ? cpu_bound : mem_bound
  rate = n / td
  brate = n / tb
  printf "before the runs: load average %.1f, the machine %.0f %% busy\n", load1, 100 * before
  printf "%d photographs of 4000 x 3000 (JPEG), the real module, one prefix\n", n
  printf "default (%3d workers):   %7.2f s  %6.2f images/s, the machine %.0f %% busy\n",
         workers, td, rate, 100 * busy
  printf "  (the mean of three runs started at fractions %s of a second: %s s)\n", phases, walls
  printf "--jobs %d (%3d workers): %7.2f s  %6.2f images/s, the machine %.0f %% busy\n",
         bjobs, bworkers, tb, brate, 100 * bbusy
  printf "the default against --jobs %d: %.2f x\n", bjobs, rate / brate
  printf "--jobs 1 over the first %d: %.2f s, %.2f s an image; the same bytes as both\n",
         sub_n, t1, per_wall
  printf "an image: %.3f CPU s in the default'"'"'s run (%.3f in Wine'"'"'s own processes), %.3f alone;\n",
         per_cpu, dwine / n, per_cpu1
  printf "  the floor %.3f (vips maplut + vips hist_find): %.2f x the floor in the batch, %.2f alone\n",
         floor, per_cpu / floor, per_cpu1 / floor
  printf "a worker at its peak: %.0f MB proportional (the command %.0f, its host %.0f; %.0f MB resident, shared pages twice)\n",
         pss / 1024, (pss - hpss) / 1024, hpss / 1024, rss / 1024
  printf "bound by the cores:  %d / %.3f s (one image at a time) = %.1f images/s\n", cores, per_cpu1, cpu_bound
  printf "a worker inside the default run: %.0f MB proportional (its peak over %d workers, the command'"'"'s fixed share spread among them)\n",
         batch_pss / 1024, workers
  printf "bound by the memory: %.1f GB / (%.0f MB x %.2f s) = %.1f images/s\n",
         mem / 1048576, batch_pss / 1024, per_wall, mem_bound
  printf "the share of the machine'"'"'s bound reached: the default %.0f %% (of %.1f images/s); --jobs %d: %.0f %%\n",
         100 * rate / lower, lower, bjobs, 100 * brate / lower
}'
