#!/usr/bin/env bash
# The --report page, read in headless Chromium (report_page_check.py).
#   page_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# --report: a batch with one failure through the real module, its page read
# in headless Chromium; the page changes no output, a folder that holds
# anything is refused before the run, and a page that cannot be put in place
# is said after the images, which keep their outputs.
case_report() {
  expect_ok analyze "$examples/coffee.jpg"
  local inputs=("$examples/chelsea.png" "$work/photo.jpg" "$work/broken.png" "$work/rgba.png")
  run apply "${inputs[@]}" --out-dir "$work/out" --report "$work/report"
  [ "$code" -eq 1 ] || fail "a batch with one failure and a report: exit $code: $(cat "$work/stderr")"
  [ "$(tail -1 "$work/stdout")" = "report: $work/report/index.html" ] || fail "the last line does not name the page: $(cat "$work/stdout")"
  grep -q '^applied 3 of 4 images, 1 failed$' "$work/stdout" || fail "the count changed: $(cat "$work/stdout")"
  "$py" "$source_dir/tests/cli/report_page_check.py" "$work/report" "${ORVANE_ARTIFACTS:-$work/artifacts}" 3 \
    "cannot read $work/broken.png" || fail "the page, as headless Chromium shows it"
  expect_ok apply "$examples/chelsea.png" "$work/photo.jpg" "$work/rgba.png" --out-dir "$work/plain"
  for f in chelsea.png photo.jpg rgba.png; do
    cmp -s "$work/out/$f" "$work/plain/$f" || fail "$f: the report changed the output"
  done

  # A series: its one set of curves beside the reference, the strength said.
  expect_ok apply --series "${inputs[0]}" "${inputs[1]}" "${inputs[3]}" --strength 60 --out-dir "$work/series" \
    --report "$work/series-report"
  "$py" "$source_dir/tests/cli/report_page_check.py" "$work/series-report" "${ORVANE_ARTIFACTS:-$work/artifacts}/series" 3 \
    - series || fail "the series' page, as headless Chromium shows it"
  grep -q 'strength: 60 %' "$work/series-report/index.html" || fail "the series' page does not say its strength"

  # A clip: graded by ffmpeg through the series' curves, which the page shows
  # beside its middle frame before and after.
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 \
    -pix_fmt yuv420p "$work/clip.mp4" || fail "cannot make the test clip"
  expect_ok apply "$work/clip.mp4" -o "$work/clip-graded.mp4" --report "$work/clip-report"
  grep -q 'a clip, graded by ffmpeg' "$work/clip-report/index.html" || fail "the clip's page does not say it is a clip"
  "$py" "$source_dir/tests/cli/report_page_check.py" "$work/clip-report" "${ORVANE_ARTIFACTS:-$work/artifacts}/clip" 1 \
    - series || fail "the clip's page, as headless Chromium shows it"

  run apply "$work/photo.jpg" -o "$work/refused.png" --report "$work/out"
  [ "$code" -eq 1 ] && grep -q 'not empty' "$work/stderr" || fail "a full folder as the report: exit $code: $(cat "$work/stderr")"
  [ ! -e "$work/refused.png" ] || fail "a refused report still ran"

  # match with one image: the reference is an image; the folder fills up
  # while the run is under way, so the page cannot go there.
  "$orvane" match "$examples/coffee.jpg" "$examples/chelsea.png" -o "$work/late.png" --report "$work/late" \
    >"$work/stdout" 2>"$work/stderr" &
  local pid=$!
  for _ in $(seq 1 300); do grep -q '^analyzing' "$work/stdout" && break; sleep 0.05; done
  mkdir -p "$work/late" && echo mine >"$work/late/mine.txt"
  wait "$pid"
  code=$?
  [ "$code" -eq 1 ] || fail "a report that cannot be put in place: exit $code"
  [ -s "$work/late.png" ] && grep -q 'now follows the colours' "$work/stdout" || fail "the image of a failed report is not done: $(cat "$work/stdout")"
  [ "$(tail -1 "$work/stderr")" = "orvane: cannot put the report in $work/late: the folder is no longer empty (the images are as said above)" ] ||
    fail "the report's failure not said last: $(cat "$work/stderr")"
  [ "$(ls "$work/late")" = mine.txt ] || fail "the user's folder changed"
  expect_ok match "$examples/coffee.jpg" "$examples/chelsea.png" -o "$work/matched.png" --report "$work/matched"
  grep -q 'Reference: coffee.jpg' "$work/matched/index.html" && [ -s "$work/matched/img/reference.jpg" ] || fail "match's page lacks its reference image"
  [ -z "$(find "$work" -maxdepth 1 -name '.*.orvane-*')" ] || fail "a report's hidden folder was left behind"
  no_leftovers
}

run_case "$@"
