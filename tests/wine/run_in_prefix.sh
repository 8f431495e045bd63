#!/usr/bin/env bash
# Runs one Windows program under 32-bit Wine in a fresh, private prefix with an
# X display of its own, then removes the prefix:
#   run_in_prefix.sh PROGRAM.exe [ARGS...]   (or SCRIPT.sh [ARGS...])
# The prefix is a copy of a template made once per build tree (wineboot is
# slow), so no run sees another run's files. Inside the program, the Linux
# path of the prefix is in ORVANE_TEST_PREFIX and its drive C in
# ORVANE_TEST_DRIVE_C (as Windows paths: Z:\...).
set -euo pipefail

program=$1
shift

template_root=${ORVANE_WINE_TEMPLATE:-${TMPDIR:-/tmp}/orvane-wine-template-$(id -u)}
template=$template_root/prefix-2
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win32
# winedbg off: a program that faults ends at once instead of waiting in
# the crash dialog until the test times out.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

# The template's folder is this user's alone (it lies in a shared /tmp): one
# planted by someone else, or open to others, could hand us a prefix or have
# the lock follow a link. The lock is the folder itself, so no name in it is
# ever opened for writing before it is known to be ours.
make_template() {
  mkdir -m 700 "$template_root" 2>/dev/null || true
  if [ -L "$template_root" ] || [ ! -d "$template_root" ] ||
    [ "$(stat -c %u "$template_root")" != "$(id -u)" ] ||
    [ $((0$(stat -c %a "$template_root") & 022)) -ne 0 ]; then
    echo "run_in_prefix: $template_root is not a folder of this user's alone; remove it or set ORVANE_WINE_TEMPLATE" >&2
    exit 1
  fi
  (
    flock 9
    if [ ! -f "$template/.ready" ]; then
      rm -rf "$template"
      WINEPREFIX=$template wineboot -i >/dev/null 2>&1 || true
      # Without a window manager Wine waits for one each time a window is
      # hidden; windows it does not manage close at once.
      WINEPREFIX=$template wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
        >/dev/null 2>&1 || true
      WINEPREFIX=$template wineserver -w || true
      touch "$template/.ready"
    fi
  ) 9<"$template_root"
}
make_template

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-wine-XXXXXX")
export WINEPREFIX=$work/prefix
cp -a "$template" "$WINEPREFIX"
rm -f "$WINEPREFIX/.ready"

# A test that needs the prefix arranged first (drive C moved elsewhere, say)
# names a script that gets the prefix's path.
if [ -n "${ORVANE_PREFIX_SETUP:-}" ]; then
  "$ORVANE_PREFIX_SETUP" "$WINEPREFIX"
fi

display_fifo=$work/display
mkfifo "$display_fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r display_number <"$display_fifo"
export DISPLAY=:$display_number

cleanup() {
  WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true
  # A server on its way out still saves the registry into the prefix,
  # which would race the removal below.
  WINEPREFIX=$WINEPREFIX timeout 10 wineserver -w >/dev/null 2>&1 || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  # Wine's own programs that outlive the server (a stopped case's) may still
  # write a file or two into the prefix as they go: try again a few times.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$work" 2>/dev/null && return 0
    sleep 0.5
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Wine maps drive Z: to the Linux root.
to_windows() { printf 'Z:%s' "${1//\//\\}"; }
export ORVANE_TEST_PREFIX=$WINEPREFIX
export ORVANE_TEST_DRIVE_C=$WINEPREFIX/drive_c
export ORVANE_TEST_DRIVE_C_WIN='C:'
[ -n "${ORVANE_DIST:-}" ] && export ORVANE_DIST_WIN=$(to_windows "$ORVANE_DIST")
[ -n "${ORVANE_SOURCE:-}" ] && export ORVANE_SOURCE_WIN=$(to_windows "$ORVANE_SOURCE")
export ORVANE_WORK=$work
export ORVANE_WORK_WIN=$(to_windows "$work")
status=0
# A shell script drives Windows programs itself, inside this same prefix.
case $program in
  *.sh) bash "$program" "$@" || status=$? ;;
  *) wine "$program" "$@" || status=$? ;;
esac
exit $status
