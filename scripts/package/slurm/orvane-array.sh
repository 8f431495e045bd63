#!/bin/bash
# orvane-array.sh - one task of an Orvane batch run as a Slurm array job:
# task I of N applies the statistics to the images at I, I+N, ... of the
# list (orvane apply --shard), with --skip-existing, so a requeued task
# finishes what it had not written. Run after the analysis job:
#
#   a=$(sbatch --parsable --wrap 'orvane analyze reference.jpg --stats look.stats')
#   sbatch --dependency=afterok:$a --array=0-7%4 -c 2 --mem=2G \
#     /usr/share/orvane/slurm/orvane-array.sh look.stats images.txt graded [OPTION...]
#
# Arguments: STATS LIST OUT_DIR, then any other options of orvane apply. The
# array's indices run from its first to its last with no step (0-7, or
# 1-8); the number of tasks is the number of shares. Each node's tasks run
# in one copy of the user's Wine prefix on the node's own disk,
# ORVANE_NODE_PREFIX (default /tmp/orvane-prefix-UID), made once a node;
# ORVANE names another orvane command than the one on the PATH.
# Wait for the job with sacct or afterok; docs/scaling.md tells the rest.
#SBATCH --job-name=orvane
#SBATCH --open-mode=append
#SBATCH --requeue
#SBATCH --output=orvane-%A_%a.out
set -uo pipefail

if [ $# -lt 3 ]; then
  echo "orvane-array.sh: usage: sbatch --array=0-N ... orvane-array.sh STATS LIST OUT_DIR [OPTION...]" >&2
  exit 2
fi
stats=$1 list=$2 out=$3
shift 3
if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "orvane-array.sh: not a task of an array job (sbatch --array=0-N)" >&2
  exit 2
fi
index=$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN))
count=$((SLURM_ARRAY_TASK_MAX - SLURM_ARRAY_TASK_MIN + 1))
export ORVANE_NODE_PREFIX=${ORVANE_NODE_PREFIX:-/tmp/orvane-prefix-$(id -u)}
orvane=${ORVANE:-orvane}

# The command runs in the background and the script waits for it: a
# foreground command would hold off the script's trap, and Slurm's SIGTERM
# (a cancel, a requeue, the time limit) is handed on to it at once, so it
# takes its hosts and half-written files away before the script ends.
"$orvane" apply --stats "$stats" --from "$list" --out-dir "$out" \
  --shard "$index/$count" --skip-existing "$@" &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null' TERM INT HUP
status=0
while :; do
  wait "$pid"
  status=$?
  # A wait cut short by a signal: the command may still be running.
  kill -0 "$pid" 2>/dev/null || break
done
exit "$status"
