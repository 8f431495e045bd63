#!/usr/bin/env bash
# The batch command of docs/scaling.md, taken from the document as it stands,
# run on this machine and checked byte for byte against one local batch
# (orvane apply --stats FILE IMAGE... --out-dir DIR). Runs inside a private
# prefix (tests/wine/run_in_prefix.sh):
#   scaling_test.sh local    nodes.txt is "2/:": parallel runs the jobs here,
#                            without ssh (it copies nothing then)
#   scaling_test.sh nodes    three loopback ssh nodes (loopback_ssh.sh), each
#                            a login of its own without a display: two with
#                            the unpacked package, whose prefixes the command
#                            makes; the statistics file and the images go over
#                            rsync and the outputs come back; the third node's
#                            orvane fails every job, which is retried elsewhere
# Exits 77 (skipped) for "nodes" when rsync is not installed.
set -euo pipefail
mode=${1:?usage: scaling_test.sh local|nodes}
source_dir=${ORVANE_SOURCE:?}
dist=${ORVANE_DIST:?}
work=${ORVANE_WORK:?}/scaling
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

if [ "$mode" = nodes ] && ! command -v rsync >/dev/null; then
  echo "skipped: parallel's transfers need rsync, which is not installed"
  exit 77
fi
[ -x "$dist/orvane" ] || { echo "FAILED: $dist/orvane is missing"; exit 1; }
mkdir -p "$work/bin" "$work/batch/photos" "$work/home"
# parallel keeps files of its own under ~/.parallel: not in the user's home.
export HOME=$work/home
ln -s "$dist/orvane" "$work/bin/orvane"
export PATH=$work/bin:$PATH

# The documented command: the first fenced block after the marker line.
awk '/<!-- the command below is run by tests\/packaging\/scaling_test.sh -->/ { found = 1; next }
     found && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$source_dir/docs/scaling.md" >"$work/command.sh"
grep -q '^parallel ' "$work/command.sh" || { echo "FAILED: no command in docs/scaling.md"; exit 1; }
echo "== the documented command"
cat "$work/command.sh"

cd "$work/batch"
# Eight small photographs, names with a space, beyond ASCII and with the
# shell's own characters among them.
"$py" - photos <<'PY'
import sys
import numpy as np
from PIL import Image
rng = np.random.default_rng(12)
names = ["a.jpg", "b.jpg", "with space.jpg", "größe.jpg", "it's & $HOME \"*\".jpg", "f.jpg", "g.jpg", "h.jpg"]
for i, name in enumerate(names):
    h, w = 90 + 6 * i, 120
    y, x = np.mgrid[0:h, 0:w]
    rgb = np.stack([(x * (2 + i)) % 256, (y * 3 + 40 * i) % 256, (x + y) * (i + 1) % 256], axis=-1)
    rgb = np.clip(rgb + rng.normal(0, 12, rgb.shape), 0, 255).astype(np.uint8)
    Image.fromarray(rgb, "RGB").save(f"{sys.argv[1]}/{name}", quality=90)
PY
find photos -name '*.jpg' | sort >images.txt
mapfile -t images <images.txt
orvane analyze "$source_dir/examples/coffee.jpg" --stats target.stats >/dev/null ||
  { echo "FAILED: analyze --stats"; exit 1; }
mkdir -p "$work/local"
orvane apply --stats target.stats "${images[@]}" --out-dir "$work/local" >/dev/null ||
  { echo "FAILED: the local batch"; exit 1; }
before=$(md5sum target.stats "${images[@]}")

case $mode in
  local)
    echo "2/:" >nodes.txt
    ;;
  nodes)
    export ORVANE_LOOPBACK_NODES=$work/nodes
    # The stand-in ssh is called by a path without spaces, as parallel splits
    # a login on them.
    cp "$here/loopback_ssh.sh" "$work/ssh"
    deb=$(ORVANE_DIST=$dist bash "$source_dir/scripts/package.sh" "$work/package")
    for node in node1 node2 broken; do
      mkdir -p "$work/nodes/$node/home"
    done
    # The nodes' prefixes are not the one run_in_prefix.sh ends.
    end_node_prefixes() {
      local node
      for node in node1 node2; do
        if [ -d "$work/nodes/$node/home/.wine" ]; then
          WINEPREFIX=$work/nodes/$node/home/.wine wineserver -k >/dev/null 2>&1 || true
          WINEPREFIX=$work/nodes/$node/home/.wine wineserver -w >/dev/null 2>&1 || true
        fi
      done
    }
    trap end_node_prefixes EXIT
    dpkg-deb -x "$deb" "$work/nodes/node1"
    dpkg-deb -x "$deb" "$work/nodes/node2"
    # A node whose installation is out of order: every job there fails.
    mkdir -p "$work/nodes/broken/usr/bin"
    printf '#!/bin/sh\ntouch "$HOME/ran"\necho "orvane: out of order" >&2\nexit 1\n' \
      >"$work/nodes/broken/usr/bin/orvane"
    chmod +x "$work/nodes/broken/usr/bin/orvane"
    printf '2/%s node1\n2/%s node2\n1/%s broken\n' "$work/ssh" "$work/ssh" "$work/ssh" >nodes.txt
    ;;
  *)
    echo "usage: scaling_test.sh local|nodes" >&2
    exit 2
    ;;
esac

status=0
bash -euo pipefail "$work/command.sh" >"$work/stdout" 2>"$work/stderr" || status=$?
echo "== parallel's output"
cat "$work/stdout" "$work/stderr"
echo "== batch.log"
cat batch.log 2>/dev/null || true
[ "$status" -eq 0 ] || fail "the documented command exited $status"

# The same files as the local batch, byte for byte, and nothing else.
diff <(cd "$work/local" && find . -type f | sort) <(cd out && find . -type f | sort) ||
  fail "out/ does not hold the local batch's files"
for f in "$work/local"/*; do
  name=${f##*/}
  cmp -s "$f" "out/$name" || fail "out/$name differs from the local batch's"
done
[ "$(md5sum target.stats "${images[@]}")" = "$before" ] || fail "an input or the statistics file changed"

if [ "$mode" = nodes ]; then
  # Every job slot is used at the start, so the broken node failed a job
  # that another node then finished (all outputs are there, parallel's exit
  # status is 0).
  [ -f "$work/nodes/broken/home/ran" ] || fail "the broken node ran no job"
  for node in node1 node2; do
    [ -d "$work/nodes/$node/home/.wine" ] || fail "$node ran in no prefix of its own"
    # --cleanup: no image, output or statistics file is left on a node.
    left=$(cd "$work/nodes/$node/home" && find . -path ./.wine -prune -o -path ./.parallel -prune \
      -o -type f -print | head -5)
    [ -z "$left" ] || fail "left on $node: $left"
  done
fi

if [ "$failures" -eq 0 ]; then
  echo "scaling ($mode): out/ is the local batch, byte for byte"
fi
[ "$failures" -eq 0 ]
