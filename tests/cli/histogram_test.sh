#!/usr/bin/env bash
# The histogram plot of the images given.
#   histogram_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

case_histogram() {
  expect_ok histogram "$examples/coffee.jpg" "$examples/chelsea.png" -o "$work/plot.png"
  [ "$("$py" "$images" size "$work/plot.png")" = "1072 418" ] || fail "plot has the wrong size"
  "$py" - "$work/plot.png" <<'PY' || fail "the plot lacks a plane's bars"
import sys
import numpy as np
from PIL import Image
a = np.asarray(Image.open(sys.argv[1]).convert("RGB")).reshape(-1, 3)
colours = [(210, 40, 40), (40, 160, 60), (40, 80, 210)]
sys.exit(0 if all((a == c).all(axis=1).sum() > 500 for c in colours) else 1)
PY
}

run_case "$@"
