#!/usr/bin/env bash
# The orvane command's overhead outside the module's own work: loading the
# module, decoding and converting the image, handing it over and back, and
# writing the result, on a 4000 x 3000 photograph, as a ratio against
# decoding and encoding the same file with stb alone in the same run.
#   bench/host_overhead.sh [RUNS]        (after scripts/build.sh win32)
# The module is the probe filter of the host's tests: it asks for the whole
# image once, input, output and mask, and writes every pixel, like the real
# passes but without their few seconds of waiting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
build=$root/build/win32
probe=$build/probe/probe_filter.8bf
baseline=$build/bench/stb_roundtrip.exe
for f in "$probe" "$baseline" "$root/dist/orvane.exe"; do
  [ -f "$f" ] || { echo "host_overhead: $f is missing; run scripts/build.sh win32" >&2; exit 1; }
done

if [ -z "${ORVANE_WORK:-}" ]; then
  # Run inside a private prefix of its own.
  exec "$root/tests/wine/run_in_prefix.sh" "$0" "$runs"
fi
work=$ORVANE_WORK/bench
mkdir -p "$work"
/usr/bin/python3 - "$root/examples/chelsea.png" "$work/photo.jpg" <<'PY'
import sys
from PIL import Image
Image.open(sys.argv[1]).convert("RGB").resize((4000, 3000), Image.LANCZOS).save(sys.argv[2], quality=92)
PY

best() {  # the fastest of $runs runs of "$@", in seconds
  local fastest=
  for _ in $(seq 1 "$runs"); do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$fastest" ] || awk -v t="$t" -v f="$fastest" 'BEGIN { exit !(t < f) }'; then fastest=$t; fi
  done
  echo "$fastest"
}

export WINEDEBUG=-all
wine "$baseline" "$work/photo.jpg" "$work/warm.png"  # the prefix's first start is not measured
for ext in png jpg; do
  stb=$(best wine "$baseline" "$work/photo.jpg" "$work/stb.$ext")
  host=$(best "$root/orvane" apply "$work/photo.jpg" -o "$work/host.$ext" --plugin "$probe")
  ratio=$(awk -v h="$host" -v s="$stb" 'BEGIN { printf "%.2f", h / s }')
  echo "4000x3000 JPEG -> ${ext^^}: stb alone ${stb} s, orvane ${host} s: ratio ${ratio}"
done
