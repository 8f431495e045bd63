#!/usr/bin/env bash
# match checks its images while the module pauses over the reference and
# hands the first round's decodes to its batch: the same bytes as apply one
# image at a time with its statistics, and a damaged image, found however late,
# still leaves the statistics file and every output as they were.
#   match_checks_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

inputs=("$examples/chelsea.png" "$work/photo.jpg" "$work/rgba.png" "$work/grey.png")

# Images kept from the check (every one, on the default jobs) or decoded in
# their turn (--jobs 2: the second round's): the bytes of one host, one image
# at a time, with the statistics that match kept (two analyses of one
# reference store statistics masked with seeds of their own seconds, which
# may give back a rounding apart and move a level).
case_same_bytes() {
  local jobs
  for jobs in default 2; do
    if [ "$jobs" = default ]; then
      expect_ok match "$examples/coffee.jpg" "${inputs[@]}" --out-dir "$work/$jobs"
    else
      expect_ok match "$examples/coffee.jpg" "${inputs[@]}" --out-dir "$work/$jobs" --jobs "$jobs"
    fi
    grep -q '^applied 4 of 4 images$' "$work/stdout" || fail "match, $jobs jobs: $(cat "$work/stdout")"
    expect_ok apply "${inputs[@]}" --out-dir "$work/one-$jobs" --jobs 1
    local f
    for f in "${inputs[@]}"; do
      cmp -s "$work/one-$jobs/$(basename "$f")" "$work/$jobs/$(basename "$f")" ||
        fail "match, $jobs jobs: $(basename "$f") is not the bytes of apply --jobs 1 after it"
    done
  done
  no_leftovers
}

# A large JPEG at PATH whose header reads but whose pixels are damaged: its
# decode outlasts the start of the module's run over the reference.
make_damaged_jpeg() {
  "$py" - "$1" <<'PY'
import io, sys
import numpy as np
from PIL import Image
noise = np.random.default_rng(5).integers(0, 256, (2000, 3000, 3), np.uint8)
buffer = io.BytesIO()
Image.fromarray(noise).save(buffer, "JPEG", quality=90)
jpeg = buffer.getvalue()
at = len(jpeg) * 3 // 4
open(sys.argv[1], "wb").write(jpeg[:at] + b"\xff\xd9" + jpeg[at + 2:])
PY
}

# The damaged JPEG last of several: among a batch's images it fails alone
# and the rest are graded; in a series (whose tables come from every image)
# and when no image can be read, nothing is kept, though the damage is found
# while the module pauses.
case_damaged_last() {
  make_damaged_jpeg "$work/damaged.jpg"
  expect_ok analyze "$work/gradient.png"
  local statistics_before
  statistics_before=$(checksum "$stats_file")
  local many=()
  local i
  for i in 1 2 3 4 5 6 7 8; do
    cp "$work/photo.jpg" "$work/photo-$i.jpg"
    many+=("$work/photo-$i.jpg")
  done
  # A damaged image among others fails alone, named, and the rest are
  # graded (exit 1), as in apply's batch.
  run match "$examples/coffee.jpg" "${many[@]}" "$work/damaged.jpg" --out-dir "$work/out" \
    --stats "$work/kept.stats"
  [ "$code" -eq 1 ] || fail "match, a damaged image among others: exit $code, not 1"
  grep -q "cannot read $work/damaged.jpg: damaged or truncated" "$work/stderr" ||
    fail "match, a damaged image among others: not named: $(cat "$work/stderr")"
  [ "$(find "$work/out" -name 'photo-*.jpg' | wc -l)" -eq 8 ] ||
    fail "match: the images beside a damaged one were not graded: $(ls "$work/out")"
  [ ! -e "$work/out/damaged.jpg" ] || fail "match: the damaged image has a result"
  [ -s "$work/kept.stats" ] || fail "match: the analysis was not kept in --stats for the rest"
  rm -rf "$work/out" "$work/kept.stats"
  statistics_before=$(checksum "$stats_file")
  # When none of the images can be read, or a series (whose tables come from
  # every image) holds one, nothing is kept, and every damaged image is named.
  make_damaged_jpeg "$work/damaged-2.jpg"
  local -a runs=("${many[*]} $work/damaged.jpg|--series --cube $work/kept.cube"
                 "$work/damaged.jpg $work/damaged-2.jpg|")
  local row
  for row in "${runs[@]}"; do
    local images extra
    IFS='|' read -r images extra <<<"$row"
    # shellcheck disable=SC2086
    run match "$examples/coffee.jpg" $extra $images --out-dir "$work/out" --stats "$work/kept.stats"
    [ "$code" -eq 1 ] || fail "match $extra: exit $code, not 1"
    grep -q "^orvane: cannot read $work/damaged.jpg: damaged or truncated" "$work/stderr" ||
      fail "match $extra, a damaged image: $(cat "$work/stderr")"
    [ "$(checksum "$stats_file")" = "$statistics_before" ] || fail "match $extra: the statistics file changed"
    [ ! -e "$work/kept.stats" ] && [ ! -e "$work/kept.cube" ] || fail "match $extra: --stats or --cube was written"
    [ -z "$(ls -A "$work/out" 2>/dev/null)" ] || fail "match $extra: outputs were written: $(ls "$work/out")"
    [ "$(hosts_left)" -eq 0 ] || fail "match $extra: a host program was left running"
  done
  grep -q "^orvane: cannot read $work/damaged-2.jpg" "$work/stderr" || fail "match: the second damaged image was not named: $(cat "$work/stderr")"
  no_leftovers
}

run_case "$@"
