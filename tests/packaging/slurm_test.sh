#!/usr/bin/env bash
# A batch as a Slurm array job, on a real one-node Slurm started here by hand
# (munged, slurmctld and slurmd in a folder of their own: SLURM_CONF, own
# ports, cluster and node names, cgroups where the machine has a writable v1
# hierarchy), with the packaged array script (scripts/package/slurm):
#   - the analysis job, then an array of four tasks after it (afterok, two
#     at a time) over 80 images under -c 2 --mem=768M with the default job
#     count, so each task's 20 images take two rounds of hosts, and task 0
#     requeued after its first: every task COMPLETED, the requeued one
#     finished the rest, and out/ is one machine's run, byte for byte;
#   - more tasks than images: the empty share COMPLETED;
#   - two images of one name into one folder, in two shards: both refuse.
# Every job, daemon and folder of the cluster goes again from the trap. Runs
# inside a private prefix (tests/wine/run_in_prefix.sh), the nodes' template.
# Exits 77 (skipped) when Slurm or munge is not installed.
set -euo pipefail
source_dir=${ORVANE_SOURCE:?}
dist=${ORVANE_DIST:?}
work=${ORVANE_WORK:?}/slurm
py=/usr/bin/python3
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

for tool in munged mungekey slurmctld slurmd sbatch scontrol squeue sinfo; do
  if ! command -v "$tool" >/dev/null && [ ! -x "/usr/sbin/$tool" ]; then
    echo "skipped: $tool is not installed (scripts/setup.sh installs Slurm and munge)"
    exit 77
  fi
done
export PATH=$PATH:/usr/sbin
[ -x "$dist/orvane" ] || { echo "FAILED: $dist/orvane is missing"; exit 1; }

# munged refuses a socket in a folder others may write in; the cluster's
# folder is 755 and ours.
cluster=$work/cluster
mkdir -p "$cluster" "$work/bin" "$work/batch"
chmod 755 "$ORVANE_WORK" "$work" "$cluster"
ln -s "$dist/orvane" "$work/bin/orvane"
export PATH=$work/bin:$PATH
node=orvane$$
export SLURM_CONF=$cluster/slurm.conf
read -r ctl_port node_port < <("$py" -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')

cgroups=no
if [ -w /sys/fs/cgroup/memory ] && [ -w /sys/fs/cgroup/cpuset ] && [ -d /sys/fs/cgroup/freezer ]; then
  cgroups=yes
fi

cleanup() {
  set +e
  if [ "$failures" -ne 0 ]; then
    echo "== the daemons' logs"
    tail -n 30 "$cluster"/*.log 2>/dev/null | grep -v -i pmix
  fi
  if [ -f "$cluster/slurmctld.pid" ]; then
    scancel --quiet --user "$(id -un)" 2>/dev/null
    for _ in $(seq 1 40); do
      [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
      sleep 0.25
    done
    scontrol shutdown >/dev/null 2>&1
  fi
  local f pid
  for f in slurmd slurmctld; do
    pid=$(cat "$cluster/$f.pid" 2>/dev/null)
    [ -n "$pid" ] || continue
    for _ in $(seq 1 40); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
  done
  munged --stop --socket="$cluster/munge.socket" >/dev/null 2>&1
  # What slurmd made in the control groups for this node.
  if [ "$cgroups" = yes ]; then
    find /sys/fs/cgroup/*/ -depth -type d -path "*slurm_$node*" -exec rmdir {} + 2>/dev/null
    find /sys/fs/cgroup/*/ -maxdepth 2 -type d -name "slurm_$node" -exec rmdir {} + 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mungekey -c -k "$cluster/munge.key" 2>/dev/null || mungekey --create --keyfile="$cluster/munge.key"
munged --key-file="$cluster/munge.key" --socket="$cluster/munge.socket" \
  --pid-file="$cluster/munged.pid" --seed-file="$cluster/munge.seed" \
  --log-file="$cluster/munged.log"

if [ "$cgroups" = yes ]; then
  tracking="ProctrackType=proctrack/cgroup
TaskPlugin=task/cgroup"
  cat >"$cluster/cgroup.conf" <<CONF
CgroupPlugin=cgroup/v1
CgroupMountpoint=/sys/fs/cgroup
ConstrainCores=yes
ConstrainRAMSpace=yes
CONF
else
  tracking="ProctrackType=proctrack/linuxproc
TaskPlugin=task/none"
fi
cat >"$SLURM_CONF" <<CONF
ClusterName=$node
SlurmctldHost=localhost
SlurmctldPort=$ctl_port
SlurmdPort=$node_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$cluster/munge.socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
$tracking
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
DefMemPerCPU=256
MailProg=/bin/true
ReturnToService=2
SchedulerType=sched/builtin
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
MinJobAge=600
KillWait=5
MaxArraySize=1001
NodeName=$node NodeAddr=127.0.0.1 CPUs=8 RealMemory=8192 State=UNKNOWN
PartitionName=batch Nodes=$node Default=YES MaxTime=10 State=UP
CONF
slurmctld -i
slurmd -N "$node"
for _ in $(seq 1 100); do
  [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] && break
  sleep 0.1
done
[ "$(sinfo -h -o %T 2>/dev/null)" = idle ] || { echo "FAILED: the node did not come up"; cat "$cluster"/*.log; exit 1; }

cd "$work/batch"
mkdir -p photos clash/a clash/b
"$py" - photos <<'PY'
import sys
import numpy as np
from PIL import Image
rng = np.random.default_rng(28)
for i in range(80):
    h, w = 40 + i % 17, 64
    y, x = np.mgrid[0:h, 0:w]
    rgb = np.stack([(x * (2 + i)) % 256, (y * 3 + 40 * i) % 256, (x + y) * (i + 1) % 256], axis=-1)
    rgb = np.clip(rgb + rng.normal(0, 12, rgb.shape), 0, 255).astype(np.uint8)
    Image.fromarray(rgb, "RGB").save(f"{sys.argv[1]}/photo {i:02d}.jpg", quality=90)
PY
find "$PWD/photos" -name '*.jpg' | sort >images.txt
cp "photos/photo 00.jpg" clash/a/x.jpg
cp "photos/photo 01.jpg" clash/b/x.jpg
# The two x.jpg fall to different shards of two.
printf '%s\n' "$PWD/clash/a/x.jpg" "$PWD/clash/b/x.jpg" "$PWD/photos/photo 02.jpg" >clash.txt
head -n 1 images.txt >one.txt

export ORVANE_NODE_PREFIX=$work/node-prefix
script=$source_dir/scripts/package/slurm/orvane-array.sh
analysis=$(sbatch --parsable -o analysis.out --wrap \
  "orvane analyze '$source_dir/examples/coffee.jpg' --stats look.stats")
array=$(sbatch --parsable --dependency=afterok:$analysis --array=0-3%2 -c 2 --mem=768M \
  -o 'array-%a.out' "$script" look.stats images.txt out)
empty=$(sbatch --parsable --dependency=afterok:$analysis --array=0-1 -c 2 --mem=1G \
  -o 'empty-%a.out' "$script" look.stats one.txt one)
clash=$(sbatch --parsable --dependency=afterok:$analysis --array=0-1 -c 2 --mem=1G \
  -o 'clash-%a.out' "$script" look.stats clash.txt clashed)

# Without an accounting database, the controller still knows every job for
# MinJobAge seconds after it ended.
state() { squeue -h -t all -j "$1" -o %T 2>/dev/null | head -n 1; }
# Requeued mid-way: once task 0 has written outputs and is still running.
requeued=no
for _ in $(seq 1 300); do
  if [ "$(squeue -h -j "${array}_0" -o %T 2>/dev/null)" = RUNNING ] &&
    grep -q ': done' array-0.out 2>/dev/null; then
    scontrol requeue "${array}_0" && requeued=yes
    break
  fi
  sleep 0.1
done
[ "$requeued" = yes ] || { fail "task 0 was not seen running with an output written"; squeue -t all; cat *.out; }
# A requeued job waits its BeginTime (about two minutes): sooner, once pending.
for _ in $(seq 1 100); do
  [ "$(squeue -h -j "${array}_0" -o %T 2>/dev/null)" = PENDING ] && break
  sleep 0.1
done
scontrol update JobId="${array}_0" StartTime=now+2 >/dev/null 2>&1 || true

for _ in $(seq 1 600); do
  [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
  sleep 0.1
done
echo "== the jobs"
squeue -t all -o '%.14i %.10T %.6r %j' 2>/dev/null || true
for f in analysis.out array-*.out empty-*.out clash-*.out; do
  echo "== $f"
  cat "$f"
done
[ -z "$(squeue -h -o %i)" ] || fail "jobs are still queued"
[ "$(state "$analysis")" = COMPLETED ] || fail "the analysis job is $(state "$analysis")"
for i in 0 1 2 3; do
  [ "$(state "${array}_$i")" = COMPLETED ] || fail "task $i is $(state "${array}_$i")"
done
[ "$(state "${empty}_0")" = COMPLETED ] || fail "the share of one image is $(state "${empty}_0")"
[ "$(state "${empty}_1")" = COMPLETED ] || fail "the empty share is $(state "${empty}_1")"
grep -q 'nothing to do' empty-1.out || fail "the empty share said nothing"
for i in 0 1; do
  [ "$(state "${clash}_$i")" = FAILED ] || fail "clash task $i is $(state "${clash}_$i")"
  grep -q 'orvane: .*x.jpg' "clash-$i.out" || fail "clash task $i did not say why"
done
[ ! -e clashed ] || [ -z "$(ls -A clashed)" ] || fail "a clashing shard wrote: $(ls clashed)"
# The requeued task's log holds both runs (appended, not truncated), and
# the second took only what the first had not written.
grep -qE '^applied [0-9]+ of 20 images, [0-9]+ not done \(stopped\)$' array-0.out ||
  fail "task 0's first run, stopped mid-way, is not in its log"
last=$(grep '^applied' array-0.out | tail -n 1)
if [[ $last =~ ^applied\ ([0-9]+)\ of\ 20\ images,\ ([0-9]+)\ skipped\ \(outputs\ existed\)$ ]]; then
  [ $((BASH_REMATCH[1] + BASH_REMATCH[2])) -eq 20 ] || fail "task 0 ended with: $last"
else
  fail "task 0's last run did not take up the first one's outputs: $last"
fi

# One machine's run of the same statistics, the bytes to compare with.
orvane apply --stats look.stats --from images.txt --out-dir "$work/local" >/dev/null ||
  fail "the one machine's batch"
diff <(cd "$work/local" && find . -type f | sort) <(cd out && find . -type f | sort) ||
  fail "out/ does not hold one machine's files"
for f in "$work/local"/*; do
  cmp -s "$f" "out/${f##*/}" || fail "out/${f##*/} differs from one machine's"
done

if [ "$failures" -eq 0 ]; then
  echo "slurm: every task completed (cgroups: $cgroups), out/ is one machine's run, byte for byte"
fi
[ "$failures" -eq 0 ]
