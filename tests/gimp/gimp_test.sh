#!/usr/bin/env bash
# The GIMP plug-in end to end, in the real GIMP 2.10, headless
# (gimp-console), driving the real host program and module under Wine:
#   gimp_test.sh CASE
# One case a run, in its own Wine prefix (run_in_prefix.sh) with GIMP
# folders, HOME and TMPDIR of its own, so cases run in parallel. GIMP exits
# 0 even when a script failed: a run is judged by its log and by the pixels
# it wrote. Results are compared with the orvane command's on the same
# images and statistics.
set -uo pipefail
case_name=$1
source_dir=${ORVANE_SOURCE:?}
dist=${ORVANE_DIST:?}
orvane=${ORVANE_COMMAND:-$dist/orvane}
artifacts=${ORVANE_ARTIFACTS:-}
py=/usr/bin/python3
images=$source_dir/tests/gimp/gimp_images.py
helpers=$source_dir/tests/gimp/helpers.scm
work=${ORVANE_WORK:?}/gimp
prefix_stats=$WINEPREFIX/drive_c/e11hh33
failures=0

mkdir -p "$work/gimp/plug-ins" "$work/gimp/gradients" "$work/home" "$work/tmp"
# The command's runs and GIMP's share one TMPDIR: Wine finds the prefix's
# server by a folder under it, and two servers on one prefix would each
# write its registry.
export TMPDIR=$work/tmp
cp -r "$dist/gimp/orvane" "$work/gimp/plug-ins/" || exit 1
cd "$work" || exit 1
"$py" "$images" make "$work" || exit 1

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Runs each script in one GIMP session, without a display unless the case
# keeps it (with_display=1); its log in $work/gimp.log. Each batch command
# starts afresh, so each loads the helpers itself.
with_display=0
gimp_run() {
  local -a batch=()
  local s
  for s in "$@"; do batch+=(-b "(begin (load \"$helpers\") $s)"); done
  local -a env_args=(GIMP2_DIRECTORY="$work/gimp" HOME="$work/home")
  [ "$with_display" -eq 1 ] || env_args=(-u DISPLAY "${env_args[@]}")
  timeout 240 env "${env_args[@]}" gimp-console-2.10 -i -d -f "${batch[@]}" -b '(gimp-quit 0)' \
    >"$work/gimp.log" 2>&1
  gimp_code=$?
  return "$gimp_code"
}

# Every script ran without an error.
gimp_ok() {
  gimp_run "$@"
  if [ "$gimp_code" -eq 124 ] || grep -q 'batch command experienced an execution error' "$work/gimp.log" ||
    [ "$(grep -c 'batch command executed successfully' "$work/gimp.log")" -ne $# ]; then
    fail "GIMP: $(tail -n 8 "$work/gimp.log")"
    return 1
  fi
}

# Each script failed, and the log says why: gimp_refused SCRIPT TEXT [SCRIPT TEXT]...
gimp_refused() {
  local -a scripts=() texts=()
  while [ $# -gt 0 ]; do scripts+=("$1"); texts+=("$2"); shift 2; done
  gimp_run "${scripts[@]}"
  [ "$gimp_code" -ne 124 ] || fail "GIMP did not end"
  [ "$(grep -c 'batch command experienced an execution error' "$work/gimp.log")" -eq ${#scripts[@]} ] ||
    fail "not every run was refused: $(grep -A1 'batch command' "$work/gimp.log")"
  local t
  for t in "${texts[@]}"; do
    grep -qF -- "Orvane: $t" "$work/gimp.log" || fail "no word of '$t': $(grep -A1 'execution error' "$work/gimp.log")"
  done
}

check() { "$py" "$images" "$@" || fail "check $1 failed"; }

orvane_ok() {
  "$orvane" "$@" >"$work/stdout" 2>"$work/stderr" || fail "orvane $*: $(cat "$work/stderr")"
}

checksum() { md5sum "$1" 2>/dev/null | awk '{print $1}'; }

# On the photo: what GIMP's Apply writes is what `orvane apply` writes, byte
# for byte, for Apply All too, and for a menu run with no display to show
# the dialog on; the prefix's own statistics are lent out and given back.
case_apply() {
  orvane_ok analyze reference.png --stats ref.stats
  orvane_ok analyze photo.png
  local own
  own=$(checksum "$prefix_stats")
  orvane_ok apply photo.png --stats ref.stats -o shell.png
  gimp_ok "(let* ((i (open-image \"photo.png\")) (d (active i)))
             (plug-in-orvane-apply RUN-NONINTERACTIVE i d \"ref.stats\") (save-drawable i d \"gimp.png\"))" \
          "(let* ((i (open-image \"photo.png\")) (d (active i)))
             (plug-in-orvane-apply-all RUN-NONINTERACTIVE i d \"ref.stats\") (save-drawable i d \"gimp-all.png\"))" \
          "(let* ((i (open-image \"photo.png\")) (d (active i)))
             (plug-in-orvane-apply RUN-INTERACTIVE i d \"ref.stats\") (save-drawable i d \"gimp-menu.png\"))"
  check same shell.png gimp.png
  check same shell.png gimp-all.png
  check same shell.png gimp-menu.png
  "$py" "$images" same photo.png gimp.png 2>/dev/null && fail "the photo came back unchanged"
  [ "$(checksum "$prefix_stats")" = "$own" ] || fail "the prefix's own statistics were not given back"
}

# A rectangle selected: the module counts it alone, and GIMP changes
# nothing outside it.
case_selection_hard() {
  orvane_ok analyze reference.png --stats ref.stats
  orvane_ok apply photo.png --stats ref.stats --mask hard-mask.png -o shell.png
  orvane_ok analyze photo.png --mask hard-mask.png --stats shell.stats
  gimp_ok "(let* ((i (open-image \"photo.png\")) (d (active i)))
             (gimp-image-select-rectangle i CHANNEL-OP-REPLACE 8 10 32 20)
             (plug-in-orvane-apply RUN-NONINTERACTIVE i d \"ref.stats\") (save-drawable i d \"gimp.png\"))" \
          "(let* ((i (open-image \"photo.png\")) (d (active i)))
             (gimp-image-select-rectangle i CHANNEL-OP-REPLACE 8 10 32 20)
             (plug-in-orvane-analyze RUN-NONINTERACTIVE i d \"gimp.stats\"))"
  check blended photo.png gimp.png shell.png hard-mask.png
  check counts gimp.stats photo.png hard-mask.png
  check same-counts gimp.stats shell.stats
}

# A feathered selection, every coverage from 0 to 255 with 127, 128 and 129
# among them: only pixels more than half selected (above 128 of the linear
# coverage) are counted; GIMP blends the result by the coverage.
case_selection_feathered() {
  orvane_ok analyze reference.png --stats ref.stats
  orvane_ok apply photo.png --stats ref.stats --mask feathered-mask.png -o shell.png
  orvane_ok analyze photo.png --mask feathered-mask.png --stats shell.stats
  gimp_ok "(let* ((i (open-image \"photo.png\")) (d (active i)))
             (select-alpha-of i \"feathered-selection.png\")
             (plug-in-orvane-analyze RUN-NONINTERACTIVE i d \"gimp.stats\")
             (plug-in-orvane-apply RUN-NONINTERACTIVE i d \"ref.stats\") (save-drawable i d \"gimp.png\"))"
  check counts gimp.stats photo.png feathered-mask.png
  check same-counts gimp.stats shell.stats
  check blended photo.png gimp.png shell.png feathered-mask.png
}

# A layer with transparency: counted as the command counts it (pixels more
# than half opaque), its alpha left as it was.
case_rgba() {
  orvane_ok analyze reference.png --stats ref.stats
  orvane_ok apply rgba.png --stats ref.stats -o shell.png
  orvane_ok analyze rgba.png --stats shell.stats
  gimp_ok "(let* ((i (open-image \"rgba.png\")) (d (active i)))
             (plug-in-orvane-analyze RUN-NONINTERACTIVE i d \"gimp.stats\")
             (plug-in-orvane-apply RUN-NONINTERACTIVE i d \"ref.stats\") (save-drawable i d \"gimp.png\"))"
  check same shell.png gimp.png
  check same-counts gimp.stats shell.stats
}

# A grey layer goes to the module as RGB and comes back as the luminance of
# what the module wrote.
case_grey() {
  orvane_ok analyze reference.png --stats ref.stats
  orvane_ok apply grey.png --stats ref.stats -o shell.png
  gimp_ok "(let* ((i (open-image \"grey.png\")) (d (active i)))
             (plug-in-orvane-apply RUN-NONINTERACTIVE i d \"ref.stats\") (save-drawable i d \"gimp.png\"))"
  check grey shell.png gimp.png
}

# A layer offset in a larger canvas, under a selection that covers part of
# it: the selection is found where the layer lies.
case_offset() {
  orvane_ok analyze reference.png --stats ref.stats
  orvane_ok apply photo.png --stats ref.stats --mask offset-mask.png -o shell.png
  gimp_ok "(let* ((i (offset-image \"photo.png\" 100 80 17 9)) (d (active i)))
             (gimp-image-select-rectangle i CHANNEL-OP-REPLACE 30 15 60 60)
             (plug-in-orvane-apply RUN-NONINTERACTIVE i d \"ref.stats\") (save-drawable i d \"gimp.png\"))"
  check blended photo.png gimp.png shell.png offset-mask.png
}

# 16-bit and linear floating point: the module's tables applied at the
# layer's own depth, interpolated between levels, so the detail between
# levels stays.
case_deep() {
  orvane_ok analyze reference.png --stats ref.stats
  orvane_ok apply deep-as-8-bit.png --stats ref.stats -o shell8.png
  gimp_ok "(let* ((i (open-image \"deep.png\")) (d (active i)))
             (plug-in-orvane-apply RUN-NONINTERACTIVE i d \"ref.stats\") (save-drawable i d \"gimp16.png\"))" \
          "(let* ((i (open-image \"deep.png\")) (d (active i)))
             (gimp-image-convert-precision i PRECISION-FLOAT-LINEAR)
             (plug-in-orvane-apply RUN-NONINTERACTIVE i (active i) \"ref.stats\")
             (gimp-image-convert-precision i PRECISION-U16-GAMMA)
             (save-drawable i (active i) \"gimp-float.png\"))"
  check deep deep.png gimp16.png deep-as-8-bit.png shell8.png 2
  check deep deep.png gimp-float.png deep-as-8-bit.png shell8.png 4
}

# What the module cannot run on is refused with a message, and nothing of
# the user's is changed.
case_refused() {
  orvane_ok analyze reference.png --stats ref.stats
  rm -f "$prefix_stats"
  echo "not statistics" >notes.txt
  gimp_refused \
    "(let* ((i (open-image \"photo.png\")))
       (gimp-image-convert-indexed i CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 16 FALSE FALSE \"\")
       (plug-in-orvane-apply RUN-NONINTERACTIVE i (active i) \"ref.stats\"))" "an indexed image" \
    "(let* ((i (open-image \"photo.png\")) (g (car (gimp-layer-group-new i)))
            (l (car (gimp-layer-copy (active i) FALSE))))
       (gimp-image-insert-layer i g 0 0)
       (gimp-image-insert-layer i l g 0)
       (plug-in-orvane-apply RUN-NONINTERACTIVE i g \"ref.stats\"))" "a layer group" \
    "(let* ((i (offset-image \"photo.png\" 300 300 200 200)))
       (gimp-image-select-rectangle i CHANNEL-OP-REPLACE 0 0 50 50)
       (plug-in-orvane-apply RUN-NONINTERACTIVE i (active i) \"ref.stats\"))" "the selection does not cover" \
    "(let* ((i (open-image \"photo.png\")))
       (select-alpha-of i \"half-selection.png\")
       (plug-in-orvane-analyze RUN-NONINTERACTIVE i (active i) \"\"))" "no pixel of the layer is more than half" \
    "(let* ((i (open-image \"photo.png\")))
       (plug-in-orvane-analyze RUN-NONINTERACTIVE i (active i) \"notes.txt\"))" "notes.txt exists and is not a statistics file" \
    "(let* ((i (open-image \"photo.png\")))
       (plug-in-orvane-apply RUN-NONINTERACTIVE i (active i) \"\"))" "the filter module: statistics file not found"
  [ "$(cat notes.txt)" = "not statistics" ] || fail "a file that is not statistics was replaced"
  [ ! -e "$prefix_stats" ] || fail "a refused run left statistics in the prefix"
}

# One statistics file for GIMP and the shell: an Analyze in GIMP, on the
# prefix's own file or on a named one, is what `orvane apply` then uses.
case_shared_stats() {
  gimp_ok "(let* ((i (open-image \"reference.png\")))
             (plug-in-orvane-analyze RUN-NONINTERACTIVE i (active i) \"\"))"
  check counts "$prefix_stats" reference.png
  orvane_ok apply photo.png -o shell.png
  gimp_ok "(let* ((i (open-image \"photo.png\")) (d (active i)))
             (plug-in-orvane-apply RUN-NONINTERACTIVE i d \"\") (save-drawable i d \"gimp.png\"))" \
          "(let* ((i (open-image \"photo.png\")))
             (plug-in-orvane-analyze RUN-NONINTERACTIVE i (active i) \"photo.stats\"))"
  check same shell.png gimp.png
  check counts photo.stats photo.png
  cmp -s photo.stats "$prefix_stats" || fail "an Analyze into a named file did not keep it in the prefix too"
  orvane_ok apply reference.png --stats photo.stats -o back.png
}

# From the menu, with a display: the module's own dialog opens with the
# procedure's mode (OK keeps it) and the result is what a script's run
# writes; Analyze chosen in Apply's dialog analyzes and leaves the layer
# alone; Cancel ends the run without a word; the about box opens from its
# procedure.
case_dialog() {
  with_display=1
  orvane_ok analyze reference.png --stats ref.stats
  orvane_ok apply photo.png --stats ref.stats -o shell.png
  gimp_run "(let* ((i (open-image \"photo.png\")) (d (active i)))
              (plug-in-orvane-apply RUN-INTERACTIVE i d \"ref.stats\") (save-drawable i d \"gimp.png\"))" \
           "(let* ((i (open-image \"photo.png\")) (d (active i)))
              (plug-in-orvane-apply RUN-INTERACTIVE i d \"\") (save-drawable i d \"gimp-analyzed.png\"))" \
           "(let* ((i (open-image \"photo.png\")) (d (active i)))
              (plug-in-orvane-apply RUN-INTERACTIVE i d \"ref.stats\") (save-drawable i d \"gimp-cancelled.png\"))" \
           "(plug-in-orvane-about RUN-INTERACTIVE)" &
  local pid=$! w step WIDTH HEIGHT X Y SCREEN WINDOW
  for step in ok analyze cancel about; do
    w=
    for _ in $(seq 1 300); do
      w=$(xdotool search --onlyvisible --class orvane-host 2>/dev/null | head -1)
      [ -n "$w" ] && break
      sleep 0.1
    done
    [ -n "$w" ] || { fail "no window opened for '$step'"; continue; }
    sleep 0.5
    [ -n "$artifacts" ] && mkdir -p "$artifacts" && import -window root "$artifacts/gimp-$step.png" 2>/dev/null
    # No window manager: keys go to the window under the pointer.
    xdotool mousemove --window "$w" 5 5
    case $step in
      analyze)
        eval "$(xdotool getwindowgeometry --shell "$w")"
        xdotool mousemove --window "$w" $((WIDTH * 84 / 263)) $((HEIGHT * 64 / 236)) click 1
        sleep 0.3
        xdotool key Return ;;
      cancel) xdotool key Escape ;;
      *) xdotool key Return ;;
    esac
    while xdotool search --onlyvisible --class orvane-host >/dev/null 2>&1; do sleep 0.1; done
  done
  wait "$pid"
  gimp_code=$?
  [ "$gimp_code" != 124 ] || fail "GIMP did not end"
  # Script-Fu takes a cancelled call as a finished one.
  [ "$(grep -c 'batch command executed successfully' "$work/gimp.log")" -eq 4 ] ||
    fail "not every run ended well: $(grep -A1 'batch command' "$work/gimp.log")"
  grep -q 'Orvane:' "$work/gimp.log" && fail "a run from the menu said: $(grep 'Orvane:' "$work/gimp.log")"
  check same shell.png gimp.png
  check same photo.png gimp-analyzed.png
  check same photo.png gimp-cancelled.png
  check counts "$prefix_stats" photo.png
}

"case_${case_name//-/_}"
# The prefix is removed after this: its server, which writes the registry
# as it ends, ends first.
wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1
[ "$failures" -eq 0 ]
