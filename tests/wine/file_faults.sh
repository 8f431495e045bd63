#!/usr/bin/env bash
# Faults of the file system under the statistics file: drive C read-only or
# full, the file missing or replaced by a folder, a FIFO or a device. Each
# run must report a file error, without waiting on what it found, and leave
# what was there exactly as it was.
#   file_faults.sh RUNNER PROBE.exe
# Needs root for the small tmpfs mounts; without it those cases are skipped.
set -uo pipefail
runner=$1
probe=$2
work=$(mktemp -d)
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0

good=$work/good
head -c 4096 /dev/urandom >"$good"

# Points the prefix's drive C at $1, a folder that holds only the statistics
# file and links to the prefix's own system folders (Wine needs those);
# with $2 = ro, $1 is remounted read-only once the links are in place.
make_setup() {
  local target=$1 readonly=${2:-} setup=$work/setup-$RANDOM.sh
  cat >"$setup" <<SETUP
#!/usr/bin/env bash
set -e
for d in windows users ProgramData "Program Files"; do
  [ -e "\$1/drive_c/\$d" ] && ln -sfn "\$1/drive_c/\$d" "$target/\$d"
done
rm -f "\$1/dosdevices/c:"
ln -s "$target" "\$1/dosdevices/c:"
if [ "$readonly" = ro ]; then mount -o remount,ro "$target"; fi
SETUP
  chmod +x "$setup"
  echo "$setup"
}

check() {
  local name=$1 setup=$2 mode=$3 expected=$4 file=$5 original=$6
  echo "-- $name"
  if ! ORVANE_PREFIX_SETUP=$setup "$runner" "$probe" "$mode" "$expected"; then
    echo "FAILED: $name: wrong result"
    failures=$((failures + 1))
  fi
  if [ -n "$original" ] && ! cmp -s "$file" "$original"; then
    echo "FAILED: $name: the statistics file changed"
    failures=$((failures + 1))
  fi
}

# The statistics file's name is taken by a folder.
mkdir -p "$work/folder/e11hh33"
check "file replaced by a folder, analyze" "$(make_setup "$work/folder")" analyze -36 "" ""
[ -d "$work/folder/e11hh33" ] || { echo "FAILED: the folder was removed"; failures=$((failures + 1)); }
check "file replaced by a folder, apply" "$(make_setup "$work/folder")" apply -39 "" ""

# The statistics file's name is taken by a FIFO (whose open would wait for a
# writer for ever) or by a device.
mkdir -p "$work/fifo" "$work/device"
mkfifo "$work/fifo/e11hh33"
ln -s /dev/zero "$work/device/e11hh33"
for occupant in fifo device; do
  check "file replaced by a $occupant, apply" "$(make_setup "$work/$occupant")" apply -39 "" ""
  check "file replaced by a $occupant, analyze" "$(make_setup "$work/$occupant")" analyze -36 "" ""
done
[ -p "$work/fifo/e11hh33" ] || { echo "FAILED: the FIFO was replaced"; failures=$((failures + 1)); }
[ -L "$work/device/e11hh33" ] || { echo "FAILED: the device link was replaced"; failures=$((failures + 1)); }
ls "$work/fifo" "$work/device" | grep -q 'e11hh33\.new' &&
  { echo "FAILED: a temporary file was left behind"; failures=$((failures + 1)); }

# A symbolic link planted at the fixed temporary name: never written
# through, its target never moved into the statistics file's place.
mkdir -p "$work/linked"
echo "not the module's" >"$work/link-target"
cp "$good" "$work/linked/e11hh33"
ln -s "$work/link-target" "$work/linked/e11hh33.new"
check "a link at the temporary name, analyze" "$(make_setup "$work/linked")" analyze -36 "$work/linked/e11hh33" "$good"
[ "$(cat "$work/link-target")" = "not the module's" ] || { echo "FAILED: the link's target was written"; failures=$((failures + 1)); }
[ -L "$work/linked/e11hh33.new" ] || { echo "FAILED: the planted link was moved"; failures=$((failures + 1)); }

# No statistics file at all.
mkdir -p "$work/empty"
check "no statistics file, apply" "$(make_setup "$work/empty")" apply -43 "" ""

if [ "$(id -u)" -eq 0 ] && mkdir -p "$work/ro" && mount -t tmpfs -o size=64k tmpfs "$work/ro" 2>/dev/null; then
  mounts+=("$work/ro")
  cp "$good" "$work/ro/e11hh33"
  check "read-only folder, analyze" "$(make_setup "$work/ro" ro)" analyze -36 "$work/ro/e11hh33" "$good"

  mkdir -p "$work/full"
  mount -t tmpfs -o size=16k tmpfs "$work/full"
  mounts+=("$work/full")
  cp "$good" "$work/full/e11hh33"
  head -c 1000000 /dev/zero >"$work/full/filler" 2>/dev/null || true
  check "full disk, analyze" "$(make_setup "$work/full")" analyze -36 "$work/full/e11hh33" "$good"
  ls "$work/full" | grep -qv -e '^e11hh33$' -e '^filler$' -e '^windows$' -e '^users$' \
    -e '^ProgramData$' -e '^Program Files$' &&
    { echo "FAILED: a temporary file was left behind"; failures=$((failures + 1)); }
else
  echo "-- read-only and full-disk cases skipped (need root and tmpfs)"
fi

if [ "$failures" -ne 0 ]; then
  echo "file faults: $failures failed"
  exit 1
fi
echo "file faults: all cases ended as expected"
