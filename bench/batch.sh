#!/usr/bin/env bash
# The batch speed of the orvane command on this machine: COUNT photographs of
# 4000 x 3000 (JPEG) through the real module, once with the default --jobs
# and once with --jobs 1, in one run and one private prefix. Prints the
# speed-up, the images a second, and the two bounds of this machine:
#   cores  / the CPU seconds an image costs
#   memory / (what one worker holds x the time an image holds it)
# and how far the default's rate is from the lower of the two. Both runs must
# write the same bytes.
#   bench/batch.sh [COUNT]        (default 24; after scripts/build.sh: dist/)
# Measured: wall time around each run; CPU: /usr/bin/time over the command
# and the host processes it waits for, plus what the prefix's own processes
# (wineserver above all) spend meanwhile, read from /proc; a worker's memory:
# the peak of the command's and its host's resident sets, summed, during the
# --jobs 1 run (so the command's fixed share is counted in, once); the
# default's workers: the most host processes seen alive at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-24}
dist=${ORVANE_DIST:-$root/dist}
py=/usr/bin/python3
for f in orvane orvane-host.exe Orvane.8bf; do
  [ -f "$dist/$f" ] || { echo "batch: $dist/$f is missing; run scripts/build.sh" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "batch: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
[[ $count =~ ^[1-9][0-9]*$ ]] || { echo "batch: COUNT is a positive number" >&2; exit 2; }

if [ -z "${ORVANE_WORK:-}" ]; then
  # Run inside a private prefix of its own.
  exec "$root/tests/wine/run_in_prefix.sh" "$0" "$count"
fi
work=$ORVANE_WORK/batch
mkdir -p "$work/photos"
orvane=$dist/orvane

echo "making $count photographs of 4000 x 3000" >&2
"$py" - "$root/examples" "$work/photos" "$count" <<'PY'
import sys
from multiprocessing import Pool
import numpy as np
from PIL import Image

examples, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
bases = [np.asarray(Image.open(f"{examples}/{name}").convert("RGB")
                    .resize((4000, 3000), Image.LANCZOS), dtype=np.float32)
         for name in ("chelsea.png", "coffee.jpg")]
orders = [(0, 1, 2), (1, 2, 0), (2, 0, 1), (0, 2, 1), (2, 1, 0), (1, 0, 2)]

def make(i):
    rng = np.random.default_rng(i)
    img = bases[i % 2][..., orders[(i // 2) % 6]]
    img = img * rng.uniform(0.75, 1.25, 3) + rng.uniform(-20, 20, 3)
    if i % 4 >= 2:
        img = img[:, ::-1]
    img = img + rng.normal(0, 4, img.shape).astype(np.float32)
    Image.fromarray(np.clip(img, 0, 255).astype(np.uint8), "RGB").save(
        f"{out}/photo-{i:03d}.jpg", quality=92)

with Pool(min(8, count)) as pool:
    pool.map(make, range(count))
PY
mapfile -t photos < <(find "$work/photos" -name '*.jpg' | sort)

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
# sets, summed, in kB, and the most host processes alive in it at once.
watch_tree() {
  "$py" - "$1" <<'PY'
import os, sys, time
root = sys.argv[1]
peak = hosts_max = 0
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
    time.sleep(0.1)
print(peak, hosts_max)
PY
}

# One timed run: NAME, then the options. Leaves in $work/NAME.* the wall
# seconds, the CPU seconds and what watch_tree saw.
timed_run() {
  local name=$1
  shift
  local start end
  prefix_cpu >"$work/$name.cpu-before"
  head -n 1 /proc/stat >"$work/$name.stat-before"
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S' -o "$work/$name.time" \
    "$orvane" apply "${photos[@]}" --out-dir "$work/out-$name" "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  watch_tree "$pid" >"$work/$name.watch" &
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

echo "running the batch with --jobs 1, then with the default" >&2
mkdir -p "$work/out-one" "$work/out-default"
timed_run one --jobs 1
timed_run default

for f in "${photos[@]}"; do
  name=${f##*/}
  cmp -s "$work/out-one/$name" "$work/out-default/$name" ||
    { echo "batch: $name differs between --jobs 1 and the default" >&2; exit 1; }
done

read -r _ workers <"$work/default.watch"
read -r worker_kb _ <"$work/one.watch"
cores=$(nproc)
memory_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
awk -v n="$count" -v t1="$(cat "$work/one.wall")" -v td="$(cat "$work/default.wall")" \
  -v own="$(cat "$work/one.cpu-own")" -v wine="$(cat "$work/one.cpu-wine")" -v cores="$cores" -v mem="$memory_kb" -v m="$worker_kb" \
  -v workers="$workers" -v dcpu="$(cat "$work/default.cpu-own")" \
  -v dwine="$(cat "$work/default.cpu-wine")" -v busy="$(cat "$work/default.busy")" '
BEGIN {
  per_cpu = (own + wine) / n   # CPU seconds an image costs
  per_wall = t1 / n            # seconds an image holds its worker
  pause = per_wall - per_cpu   # of which idle
  cpu_bound = cores / per_cpu
  mem_bound = (mem / m) / per_wall
  lower = cpu_bound < mem_bound ? cpu_bound : mem_bound
  rate = n / td
  printf "%d photographs of 4000 x 3000 (JPEG), the real module, one prefix\n", n
  printf "--jobs 1:             %7.2f s  %6.2f images/s\n", t1, n / t1
  printf "default (%3d workers): %6.2f s  %6.2f images/s  (the same bytes)\n", workers, td, rate
  printf "speed-up: %.1f x\n", t1 / td
  printf "an image: %.2f CPU s (%.2f in the command and its host, %.2f in Wine'"'"'s own processes)\n",
         per_cpu, own / n, wine / n
  printf "  it holds a worker %.2f s, %.2f s of it idle; a worker holds %.0f MB\n",
         per_wall, pause, m / 1024
  printf "bound by the cores:  %d / %.2f s = %.1f images/s\n", cores, per_cpu, cpu_bound
  printf "bound by the memory: %.1f GB / (%.0f MB x %.2f s) = %.1f images/s\n",
         mem / 1048576, m / 1024, per_wall, mem_bound
  printf "the default: %.2f images/s, %.0f %% of the lower bound (%.1f images/s)\n",
         rate, 100 * rate / lower, lower
  printf "  it spent %.2f CPU s an image (%.2f in Wine'"'"'s own processes), %.1f cores on average;\n",
         (dcpu + dwine) / n, dwine / n, (dcpu + dwine) / td
  printf "  the whole machine was %.0f %% busy meanwhile\n", 100 * busy
}'
