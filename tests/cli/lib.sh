# What every end-to-end case of the orvane command (dist/orvane) stands on,
# sourced by each tests/cli/*_test.sh: the real host program and module under
# Wine, driven as a user types the command. Each file holds the cases of one
# behaviour, one case a run, each in its own Wine prefix with its own X
# display (run_in_prefix.sh), so cases run in parallel:
#   BEHAVIOUR_test.sh CASE
# A function case_NAME in a file is the case NAME (a '-' in the name for each
# '_'); CMake finds the files and their cases (cli.cmake).
# The fast cases use the pass-through probe filter (every pixel handed back
# unchanged, no pause), so pixels can be compared byte for byte.
# shellcheck shell=bash disable=SC2034  # what is set here is used by the cases
set -uo pipefail
source_dir=${ORVANE_SOURCE:?}
dist=${ORVANE_DIST:?}
orvane=${ORVANE_COMMAND:-$dist/orvane}
probe_dir=${ORVANE_PROBE_DIR:?}
pass=$probe_dir/probe_pass_through.8bf
waits=$probe_dir/probe_waits.8bf
py=/usr/bin/python3
images=$source_dir/tests/cli/images.py
examples=$source_dir/examples
work=${ORVANE_WORK:?}/cli
mkdir -p "$work"
cd "$work" || exit 1
"$py" "$images" make "$work"
stats_file=$WINEPREFIX/drive_c/e11hh33
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Runs orvane; keeps its exit code, stdout and stderr.
run() {
  "$orvane" "$@" >"$work/stdout" 2>"$work/stderr"
  code=$?
}

expect_ok() {
  run "$@"
  [ "$code" -eq 0 ] || fail "orvane $* exited $code: $(cat "$work/stderr")"
}

checksum() { md5sum "$@" 2>/dev/null | awk '{print $1}' | tr '\n' ' '; }

# Processes of this case's prefix whose name matches PATTERN (pgrep -f with
# FULL: their whole command line); no other run's.
prefix_pids() {
  local pid
  for pid in $(pgrep ${2:+-f} "$1" || true); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}

# Waits until COUNT hosts of this prefix have MODULE loaded (they have met
# the wineserver and hold their image), up to a minute; their ids on stdout.
wait_for_loaded_hosts() {
  local count=$1 module=$2 pid loaded
  for _ in $(seq 1 1200); do
    loaded=()
    for pid in $(prefix_pids 'orvane-host\.exe' full); do
      grep -qF -- "$module" "/proc/$pid/maps" 2>/dev/null && loaded+=("$pid")
    done
    [ "${#loaded[@]}" -ge "$count" ] && { echo "${loaded[*]}"; return 0; }
    sleep 0.05
  done
  return 1
}

# Waits up to LIMIT seconds for the command PID to end, its status in $code;
# one that does not end is said and killed.
wait_bounded() {
  local pid=$1 limit=$2
  for _ in $(seq 1 $((limit * 20))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the command did not end within $limit s: $(cat "$work/stdout" "$work/stderr")"
    kill -KILL "$pid"
  fi
  wait "$pid"
  code=$?
}

no_leftovers() {
  local left
  left=$(find "$work" "$examples" -name '.*.orvane-*' 2>/dev/null | head -3)
  [ -z "$left" ] || fail "temporary files left behind: $left"
}

# Host processes still running in this case's prefix.
hosts_left() {
  local n=0 pid
  for pid in $(pgrep -f 'orvane-host\.exe' || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && n=$((n + 1))
  done
  echo "$n"
}

# The same pixels as libvips decodes them (Pillow turns a TIFF by its
# orientation tag).
same_pixels() {
  [ "$(vipsheader -f bands "$1")" = "$(vipsheader -f bands "$2")" ] || [ "$(vipsheader -f bands "$1")" = 1 ] || return 1
  vips subtract "$1" "$2" "$work/difference.v" && vips abs "$work/difference.v" "$work/absolute.v" &&
    [ "$(vips max "$work/absolute.v")" = 0.000000 ]
}

# The checksum of a file's colour profile, as exiftool reads it.
icc_of() { exiftool -b -ICC_Profile -- "$1" | md5sum | cut -d' ' -f1; }

# Runs the case named on the command line, then says how many of its checks
# failed; the script's status is whether any did.
run_case() {
  local case_name=${1:?a case to run}
  declare -F "case_${case_name//-/_}" >/dev/null || { echo "no case '$case_name' in $0"; exit 1; }
  "case_${case_name//-/_}"
  echo "$case_name: $failures failure(s)"
  [ "$failures" -eq 0 ]
}
