#!/usr/bin/env bash
# The orvane command's overhead: a batch of twelve 4000 x 3000 photographs
# through the pass-through probe filter (every pixel handed to the module and
# back, no pause) with `orvane apply ... --out-dir`, against libvips copying
# the same files one after another at the same settings, in the same run:
#   JPEG to JPEG at quality 95   (vips copy IN 'OUT.jpg[Q=95]')
#   PNG to PNG with libpng's adaptive filtering (vips copy IN 'OUT.png[filter=all]')
# The command runs with --jobs 1 (one image after another, as libvips does)
# and with its default; the ratios are the command's time over libvips'.
# Then the peak resident memory of the command and of its host for one such
# image, and the sizes of the PNG outputs against libvips'.
#   bench/command_overhead.sh            (after scripts/build.sh win32 command)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=${ORVANE_DIST:-$root/dist}
probe=${ORVANE_PROBE_DIR:-$root/build/win32/probe}/probe_pass_through.8bf
for f in "$dist/orvane" "$dist/orvane-host.exe" "$probe"; do
  [ -f "$f" ] || { echo "command_overhead: $f is missing; run scripts/build.sh win32 command" >&2; exit 1; }
done

if [ -z "${ORVANE_WORK:-}" ]; then
  # In a private prefix of its own.
  ORVANE_DIST=$dist exec "$root/tests/wine/run_in_prefix.sh" "$0"
fi
work=$ORVANE_WORK/bench
mkdir -p "$work/in"
/usr/bin/python3 - "$root/examples/chelsea.png" "$work/in" <<'PY'
import sys
import numpy as np
from PIL import Image
base = np.asarray(Image.open(sys.argv[1]).convert("RGB").resize((4000, 3000), Image.LANCZOS))
rng = np.random.default_rng(5)
for i in range(12):
    # Each photograph a little different, with a photograph's grain.
    a = np.clip(base.astype(np.int16) + rng.integers(-8, 9, base.shape) + i, 0, 255).astype(np.uint8)
    Image.fromarray(a).save(f"{sys.argv[2]}/photo{i:02d}.jpg", quality=92)
    Image.fromarray(a).save(f"{sys.argv[2]}/photo{i:02d}.png")
PY

seconds() {  # the wall time of "$@", in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null || { echo "command_overhead: $* failed" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

vips_batch() {  # ext options
  local f
  for f in "$work"/in/*."$1"; do
    vips copy "$f" "$work/vips/$(basename "$f")[$2]"
  done
}

"$dist/orvane" apply "$work/in/photo00.jpg" -o "$work/warm.jpg" --plugin "$probe" >/dev/null  # Wine's first start is not measured
mkdir -p "$work/vips"
for pair in "jpg Q=95" "png filter=all"; do
  read -r ext options <<<"$pair"
  rm -rf "$work/vips"/* "$work/one" "$work/many"
  theirs=$(seconds vips_batch "$ext" "$options")
  one=$(seconds "$dist/orvane" apply "$work"/in/*."$ext" --out-dir "$work/one" --plugin "$probe" --jobs 1)
  many=$(seconds "$dist/orvane" apply "$work"/in/*."$ext" --out-dir "$work/many" --plugin "$probe")
  echo "12 x 4000x3000 ${ext^^} -> ${ext^^}: libvips ${theirs} s; orvane --jobs 1 ${one} s (ratio $(awk -v a="$one" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')), default jobs ${many} s (ratio $(awk -v a="$many" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }'))"
  if [ "$ext" = png ]; then
    ours=$(du -cb "$work"/one/*.png | tail -1 | cut -f1)
    vips_bytes=$(du -cb "$work"/vips/*.png | tail -1 | cut -f1)
    echo "PNG bytes: orvane $ours, libvips filter=all $vips_bytes (ratio $(awk -v a="$ours" -v b="$vips_bytes" 'BEGIN { printf "%.3f", a / b }'))"
  fi
done

# Peak resident memory of the command and of the host for one image: the
# high-water marks of both processes, read just before each ends.
/usr/bin/python3 - "$dist/orvane" "$probe" "$work" <<'PY'
import os, subprocess, sys, time
orvane, probe, work = sys.argv[1:4]
for ext in ("jpg", "png"):
    p = subprocess.Popen([orvane, "apply", f"{work}/in/photo00.{ext}", "-o", f"{work}/rss.{ext}",
                          "--plugin", probe], stdout=subprocess.DEVNULL)
    peak = {"command": 0, "host": 0}
    def hwm(pid):
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0
    while p.poll() is None:
        peak["command"] = max(peak["command"], hwm(p.pid))
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        if b"orvane-host.exe" in f.read() and int(pid) != p.pid:
                            peak["host"] = max(peak["host"], hwm(pid))
                except OSError:
                    pass
        time.sleep(0.02)
    print(f"peak resident memory, one 4000x3000 {ext.upper()}: command {peak['command'] // 1024} MB, host {peak['host'] // 1024} MB")
PY
