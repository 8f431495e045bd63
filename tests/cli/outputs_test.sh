#!/usr/bin/env bash
# Where results go and what they are called: any path Linux allows, in and
# out, printed as typed; photos of one name in different folders kept apart
# under --out-dir or named with a suffix beside their images.
#   outputs_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Any path Linux allows: each row is an input name and an output name, made
# under the work folder; the command must read and write them and print them
# as typed.
case_paths() {
  local long=""
  for _ in $(seq 1 6); do long+="a-folder-name-of-fifty-characters-to-make-it-long-/"; done
  local -a rows=(
    "日本/写真.png|日本/出力.png"
    "$long/in.png|$long/out.png"
    "sp ace/it's \$HOME;&(x).png|sp ace/o*u?t\"<a>|b\\c.png"
    "dev/con.png|dev/nul.png"
    "dev/aux.png|dev/com1.tif"
    "dots/trailing.png.|dots/name.png"
    "-dash/-in.png|-dash/-out.png"
    "brackets/in[page=1].png|brackets/out[filter=none].png"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r in out <<<"$row"
    mkdir -p "$work/$(dirname -- "$in")" "$work/$(dirname -- "$out")"
    cp "$work/gradient.png" "$work/$in"
    run apply -o "$work/$out" --plugin "$pass" -- "$work/$in"
    [ "$code" -eq 0 ] || { fail "path '$in' -> '$out': exit $code: $(cat "$work/stderr")"; continue; }
    grep -qF -- "$work/$in -> $work/$out: done" "$work/stdout" || fail "path '$in' not printed as typed: $(cat "$work/stdout")"
    same_pixels "$work/$in" "$work/$out" || fail "path '$out': the pixels changed"
  done
  [ ${#long} -gt 300 ] || fail "the long path is not long"
  # The module's path is the one that crosses into Wine: any name works.
  local module
  for module in "モジュール dir/probe pass.8bf" "q\"uo*te?/a<b>|c.8bf" "con./nul.8bf" "$long$long/p.8bf"; do
    mkdir -p "$work/$(dirname -- "$module")"
    cp "$pass" "$work/$module"
    run apply "$work/gradient.png" -o "$work/by-module.png" --plugin "$work/$module"
    [ "$code" -eq 0 ] || fail "module '$module': exit $code: $(cat "$work/stderr")"
    rm -f "$work/by-module.png"
  done
  # The host's word on a module is said of the module as it was typed, not
  # of the link it was loaded through.
  cp "$probe_dir/probe_not_a_filter.8bf" "$work/q\"uo*te?/not a filter.8bf"
  run apply "$work/gradient.png" -o "$work/by-module.png" --plugin "$work/q\"uo*te?/not a filter.8bf"
  [ "$code" -eq 1 ] && grep -qF "$work/q\"uo*te?/not a filter.8bf is not a filter module" "$work/stderr" ||
    fail "a linked module's failure not said of it as typed: $code $(cat "$work/stderr")"
  run --version --plugin "$work/q\"uo*te?/a<b>|c.8bf"
  grep -qxF "module: $work/q\"uo*te?/a<b>|c.8bf" "$work/stdout" || fail "--version does not name the module as typed: $(cat "$work/stdout")"
  [ -z "$(find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'orvane-names-*' -user "$(id -u)" -newer "$work/gradient.png" 2>/dev/null)" ] ||
    fail "the module's links were left behind"
  # Relative paths from a folder deeper than Windows can name.
  local deep=$work/$long/$long
  mkdir -p "$deep"
  cp "$work/gradient.png" "$deep/rel.png"
  (cd "$deep" && "$orvane" apply rel.png -o out.png --plugin "$pass" >"$work/stdout" 2>"$work/stderr")
  code=$?
  [ "$code" -eq 0 ] && [ -f "$deep/out.png" ] || fail "relative path from a deep folder: $code $(cat "$work/stderr")"
  grep -qF "rel.png -> out.png: done" "$work/stdout" || fail "relative paths not printed as typed: $(cat "$work/stdout")"
  [ -z "$(find "$WINEPREFIX" -name 'out.png')" ] || fail "an output went into the Wine prefix"
  no_leftovers
}

# Photos of one name in different folders in one run: their folders kept
# under --out-dir, or each result named with a suffix beside its image; the
# same names for --skip-existing, the lines, a series and the page; what
# cannot be named refused before any run.
case_naming() {
  mkdir -p shoot/day1 shoot/day2 shoot/bad
  cp gradient.png shoot/day1/a.png
  cp photo.png shoot/day2/a.png
  cp broken.png shoot/bad/a.png
  cp grey.png shoot/day1/a-x.png
  printf '%s\n' shoot/day1/a.png "$work/shoot/day2/a.png" >absolute.txt
  local before
  before=$(find shoot -type f | sort | xargs md5sum)
  local -a table=(
    "2|$work/shoot/day1/a.png is an absolute path|apply $work/shoot/day1/a.png --out-dir kept --keep-folders"
    "2|../cli/shoot/day1/a.png goes out of it through '..'|apply shoot/day2/a.png ../cli/shoot/day1/a.png --out-dir kept --keep-folders"
    "1|$work/shoot/day2/a.png is an absolute path|apply --from absolute.txt --out-dir kept --keep-folders"
    "2|--keep-folders keeps the images' folders under --out-dir|apply shoot/day1/a.png --suffix x --keep-folders"
    "2|--suffix takes no '/'|apply shoot/day1/a.png --suffix a/b"
    "2|--suffix names each result after its image|apply shoot/day1/a.png -o out.png --suffix x"
    "1|would both be kept/a.png|apply shoot/day1/a.png shoot/day2/a.png --out-dir kept"
    "1|would both be kept/shoot/day1/a.png|apply shoot/day1/a.png ./shoot//day1/a.png --out-dir kept --keep-folders"
    "1|would replace the input shoot/day1/a-x.png|apply shoot/day1/a.png shoot/day1/a-x.png --suffix x"
  )
  for row in "${table[@]}"; do
    IFS='|' read -r want says args <<<"$row"
    # shellcheck disable=SC2086
    run $args --plugin "$pass"
    [ "$code" -eq "$want" ] || fail "orvane $args: exit $code, wanted $want: $(cat "$work/stderr")"
    grep -qF -- "$says" "$work/stderr" || fail "orvane $args: said '$(cat "$work/stderr")', wanted '$says'"
  done
  [ ! -e kept ] || fail "a refused run left the output folders it made"
  [ "$(find shoot -type f | sort | xargs md5sum)" = "$before" ] || fail "a refused run changed or added a file beside the images"

  # Folders kept: each made as --out-dir is, and those nothing was written
  # in taken away again.
  run apply shoot/day1/a.png shoot/bad/a.png shoot/day2/a.png --out-dir graded/deep --keep-folders --plugin "$pass"
  [ "$code" -eq 1 ] || fail "--keep-folders with a broken image: exit $code: $(cat "$work/stderr")"
  local day
  for day in day1 day2; do
    grep -qF "shoot/$day/a.png -> graded/deep/shoot/$day/a.png: done" "$work/stdout" || fail "--keep-folders: no line for $day: $(cat "$work/stdout")"
    same_pixels "shoot/$day/a.png" "graded/deep/shoot/$day/a.png" || fail "--keep-folders: no result for $day"
  done
  [ ! -e graded/deep/shoot/bad ] || fail "--keep-folders left the folder of the image that failed"

  # A suffix beside the images, then under --out-dir with their folders; a
  # run again skips what the first wrote.
  expect_ok apply shoot/day1/a.png shoot/day2/a.png --suffix graded --plugin "$pass"
  expect_ok match shoot/day1/a.png shoot/day1/a.png shoot/day2/a.png --suffix v2 --out-dir sv --keep-folders --plugin "$pass"
  for day in day1 day2; do
    same_pixels "shoot/$day/a.png" "shoot/$day/a-graded.png" || fail "--suffix: no result for $day"
    same_pixels "shoot/$day/a.png" "sv/shoot/$day/a-v2.png" || fail "--suffix with --keep-folders: no result for $day"
  done
  expect_ok apply shoot/day1/a.png shoot/day2/a.png shoot/day1/a-x.png --suffix graded --skip-existing --plugin "$pass"
  grep -q '^applied 1 of 3 images, 2 skipped (outputs existed)$' "$work/stdout" || fail "--skip-existing with --suffix: $(cat "$work/stdout")"
  [ -s shoot/day1/a-x-graded.png ] || fail "--skip-existing with --suffix: the missing result was not made"

  # A series and its page name the results as the batch does.
  expect_ok apply --series shoot/day1/a.png shoot/day2/a.png --out-dir series --keep-folders --suffix s \
    --report page --plugin "$pass"
  for day in day1 day2; do
    [ -s "series/shoot/$day/a-s.png" ] || fail "--series with --keep-folders: no result for $day"
    grep -qF "shoot/$day/a.png → series/shoot/$day/a-s.png" page/index.html || fail "the page does not name the result for $day"
  done
  no_leftovers
}

run_case "$@"
