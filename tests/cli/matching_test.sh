#!/usr/bin/env bash
# What a match does: each plane follows the reference, and only the selected
# pixels count.
#   matching_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Make the cat look like the coffee: each plane's distribution must come much
# closer to the reference's than it was.
case_match() {
  local before
  before=$(checksum "$examples"/*)
  expect_ok match "$examples/coffee.jpg" "$examples/chelsea.png" -o "$work/matched.png"
  cat "$work/stdout"
  grep -qF "$examples/chelsea.png now follows the colours of $examples/coffee.jpg: $work/matched.png" "$work/stdout" || fail "match did not say what it did"
  read -r r0 g0 b0 < <("$py" "$images" cdf "$examples/chelsea.png" "$examples/coffee.jpg")
  read -r r1 g1 b1 < <("$py" "$images" cdf "$work/matched.png" "$examples/coffee.jpg")
  echo "distance to the reference before: $r0 $g0 $b0; after: $r1 $g1 $b1"
  for pair in "$r0 $r1" "$g0 $g1" "$b0 $b1"; do
    read -r was now <<<"$pair"
    awk -v w="$was" -v n="$now" 'BEGIN { exit !(n < w / 4) }' || fail "a plane did not follow the reference ($was -> $now)"
  done
  [ "$(checksum "$examples"/*)" = "$before" ] || fail "an input changed"
  no_leftovers
}

# Only the selection counts: Apply after analysing the left half of a photo
# through a mask gives what it gives after analysing that half cut out, and
# something else than after analysing the whole photo.
case_masked() {
  "$py" - "$examples/coffee.jpg" "$work" <<'PY'
import sys
import numpy as np
from PIL import Image
a = np.asarray(Image.open(sys.argv[1]).convert("RGB"))
h, w, _ = a.shape
Image.fromarray(a).save(f"{sys.argv[2]}/coffee.png")
Image.fromarray(np.ascontiguousarray(a[:, : w // 2])).save(f"{sys.argv[2]}/left.png")
mask = np.full((h, w), 128, np.uint8)  # exactly half selected is not selected
mask[:, : w // 2] = 129
Image.fromarray(mask, "L").save(f"{sys.argv[2]}/coffee_left_mask.png")
# A cut-out: the left half opaque, the rest transparent black.
cut = np.zeros((h, w, 4), np.uint8)
cut[:, : w // 2, :3] = a[:, : w // 2]
cut[:, : w // 2, 3] = 255
cut[:, w // 2 :, 3] = 128  # exactly half opaque is not counted
Image.fromarray(cut, "RGBA").save(f"{sys.argv[2]}/cutout.png")
PY
  expect_ok analyze "$work/coffee.png" --mask "$work/coffee_left_mask.png"
  grep -qF "statistics file: $stats_file" "$work/stdout" || fail "not the prefix's statistics file: $(cat "$work/stdout")"
  expect_ok apply "$examples/chelsea.png" -o "$work/masked.png"
  expect_ok analyze "$work/left.png"
  expect_ok apply "$examples/chelsea.png" -o "$work/cut.png"
  expect_ok analyze "$work/coffee.png"
  expect_ok apply "$examples/chelsea.png" -o "$work/whole.png"
  # Transparency is a selection: the cut-out's transparent half counts as
  # nothing, however black it is.
  expect_ok analyze "$work/cutout.png"
  expect_ok apply "$examples/chelsea.png" -o "$work/alpha.png"
  "$py" - "$work/alpha.png" "$work/cut.png" <<'PY' || fail "transparent pixels were counted"
import sys
import numpy as np
from PIL import Image
alpha, cut = (np.asarray(Image.open(p).convert("RGB")).astype(int) for p in sys.argv[1:])
print(f"cut-out vs cut out: {np.abs(alpha - cut).mean():.3f} levels")
sys.exit(0 if np.abs(alpha - cut).mean() < 0.5 else 1)
PY
  "$py" - "$work" <<'PY' || fail "the masked analysis did not count only the selection"
import sys
import numpy as np
from PIL import Image
load = lambda n: np.asarray(Image.open(f"{sys.argv[1]}/{n}.png").convert("RGB")).astype(int)
masked, cut, whole = load("masked"), load("cut"), load("whole")
same = np.abs(masked - cut).mean()
other = np.abs(masked - whole).mean()
print(f"masked vs cut out: {same:.3f} levels; masked vs whole: {other:.3f} levels")
sys.exit(0 if same < 0.5 and other > 5 * max(same, 1) else 1)
PY
}

run_case "$@"
