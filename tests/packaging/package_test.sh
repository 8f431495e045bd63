#!/usr/bin/env bash
# The Debian package: scripts/package.sh builds it from ORVANE_DIST into a
# scratch folder; its fields and contents are checked, it is unpacked with
# dpkg-deb -x and a match runs from the unpacked tree, through the /usr/bin
# symlink, giving the bytes the built command gives, and GIMP runs the
# unpacked plug-in, which finds the host and module through its links. Runs
# inside a private prefix (tests/wine/run_in_prefix.sh):
#   package_test.sh VERSION      VERSION: the CMake project's version
set -euo pipefail
expected_version=${1:?usage: package_test.sh VERSION}
source_dir=${ORVANE_SOURCE:?}
dist=${ORVANE_DIST:?}
work=${ORVANE_WORK:?}/package
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
mkdir -p "$work"

deb=$(ORVANE_DIST=$dist bash "$source_dir/scripts/package.sh" "$work/out")
arch=$(dpkg --print-architecture)
[ "$deb" = "$work/out/orvane_${expected_version}_${arch}.deb" ] || fail "package named $deb"
[ -f "$deb" ] || { echo "FAILED: no package at $deb"; exit 1; }
dpkg-deb -I "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$expected_version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[[ "$(field Installed-Size)" =~ ^[0-9]+$ ]] || fail "Installed-Size: $(field Installed-Size)"

# Depends: every package named is a real one, installed here for the
# architecture it names; the host's Wine is there, and so is the package of
# every libvips library the command loads, found from the library's file.
depends=$(field Depends)
mapfile -t names < <(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep -v '^$')
for name in "${names[@]}"; do
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
    fail "Depends names $name, which is not an installed package here"
done
has_dependency() { printf '%s\n' "${names[@]}" | grep -qx -- "$1"; }
has_dependency wine || fail "Depends lacks wine: $depends"
has_dependency wine32:i386 || fail "Depends lacks wine32:i386: $depends"
has_dependency ffmpeg || fail "Depends lacks ffmpeg (video): $depends"
vips_libraries=$(ldd "$dist/orvane" | awk '$1 ~ /^libvips/ { print $3 }')
[ -n "$vips_libraries" ] || fail "ldd shows no libvips library for the command"
for lib in $vips_libraries; do
  owner=$(dpkg -S "$(readlink -f "$lib")" | head -n 1 | cut -d: -f1)
  has_dependency "$owner" || has_dependency "$owner:$arch" ||
    fail "Depends lacks $owner, the package of $lib: $depends"
done

# Contents: root-owned, the three programs as built, the command on the PATH.
listing=$(dpkg-deb -c "$deb")
if awk '$2 != "root/root"' <<<"$listing" | grep -q .; then
  fail "files not owned by root: $(awk '$2 != "root/root"' <<<"$listing" | head -3)"
fi
grep -qE '^-rwxr-xr-x .* \./usr/lib/orvane/orvane$' <<<"$listing" || fail "the command is not an executable"
grep -qE '^l.* \./usr/bin/orvane -> \.\./lib/orvane/orvane$' <<<"$listing" ||
  fail "/usr/bin/orvane is not the symlink to ../lib/orvane/orvane"
grep -qE '^-rwxr-xr-x .* \./usr/share/orvane/slurm/orvane-array\.sh$' <<<"$listing" ||
  fail "no executable /usr/share/orvane/slurm/orvane-array.sh"
for doc in README.md docs/scaling.md docs/host-protocol.md; do
  grep -qE " \./usr/share/doc/orvane/$doc$" <<<"$listing" || fail "no $doc in /usr/share/doc/orvane"
done

root=$work/scratch
dpkg-deb -x "$deb" "$root"
for f in orvane-host.exe Orvane.8bf; do
  cmp -s "$dist/$f" "$root/usr/lib/orvane/$f" || fail "usr/lib/orvane/$f is not the built $f"
done
# The array script is the one tests/packaging/slurm_test.sh runs on Slurm.
cmp -s "$source_dir/scripts/package/slurm/orvane-array.sh" "$root/usr/share/orvane/slurm/orvane-array.sh" ||
  fail "usr/share/orvane/slurm/orvane-array.sh is not scripts/package/slurm/orvane-array.sh"
# The command is the built one, stripped.
strip --strip-unneeded --remove-section=.comment --remove-section=.note -o "$work/stripped" "$dist/orvane"
cmp -s "$work/stripped" "$root/usr/lib/orvane/orvane" || fail "usr/lib/orvane/orvane is not the built command, stripped"
# Lintian finds nothing to warn of: copyright, changelog, manual page,
# maintainer, stripped binary.
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
# The manual page is the help text.
zcat "$root/usr/share/man/man1/orvane.1.gz" | grep -q -- 'out\\-dir' || fail "the manual page lacks the help's options"
"$dist/orvane" --help | grep -o -- '--[a-z-]*' | sort -u >"$work/help-options"
zcat "$root/usr/share/man/man1/orvane.1.gz" | sed 's/\\-/-/g' | grep -o -- '--[a-z-]*' | sort -u >"$work/man-options"
cmp -s "$work/help-options" "$work/man-options" || fail "the manual page and --help name different options: $(diff "$work/help-options" "$work/man-options")"
[ "$(readlink -f "$root/usr/bin/orvane")" = "$root/usr/lib/orvane/orvane" ] ||
  fail "usr/bin/orvane does not lead to usr/lib/orvane/orvane"
# The GIMP plug-in: a folder of its own name, nothing else at the top of
# plug-ins/ (GIMP runs whatever lies there at every start), its host and
# module the package's own.
plug_ins=$root/usr/lib/gimp/2.0/plug-ins
[ "$(ls -A "$plug_ins")" = orvane ] || fail "plug-ins/ holds more than the orvane folder: $(ls -A "$plug_ins")"
[ -x "$plug_ins/orvane/orvane" ] && [ ! -L "$plug_ins/orvane/orvane" ] || fail "no plug-in at plug-ins/orvane/orvane"
for f in orvane-host.exe Orvane.8bf; do
  [ "$(readlink -f "$plug_ins/orvane/$f")" = "$root/usr/lib/orvane/$f" ] ||
    fail "plug-ins/orvane/$f does not lead to usr/lib/orvane/$f"
done

# A match from the unpacked tree, as a user on the PATH would type it; then
# the same with the built command in the same prefix: the same bytes.
cd "$source_dir"
if ! "$root/usr/bin/orvane" match examples/coffee.jpg examples/chelsea.png -o "$work/packaged.png" \
  >"$work/stdout" 2>"$work/stderr"; then
  fail "the packaged match failed: $(cat "$work/stderr")"
fi
"$dist/orvane" match examples/coffee.jpg examples/chelsea.png -o "$work/built.png" >/dev/null ||
  fail "the built match failed"
[ -s "$work/packaged.png" ] || fail "the packaged match wrote nothing"
cmp -s "$work/packaged.png" "$work/built.png" || fail "the packaged match differs from the built one"
cmp -s "$work/packaged.png" examples/chelsea.png && fail "the packaged match left the image as it was"

# GIMP runs the unpacked plug-in as it would the installed one: its Apply
# is the command's, byte for byte.
gimp_home=$work/gimp-home
mkdir -p "$gimp_home/gimp/gradients" "$gimp_home/tmp"
# GIMP's own plug-ins stay on the path: Script-Fu runs the batch.
printf '(plug-in-path "%s:${gimp_plug_in_dir}/plug-ins")\n' "$plug_ins" >"$gimp_home/gimp/gimprc"
"$dist/orvane" analyze examples/coffee.jpg --stats "$work/coffee.stats" >/dev/null || fail "analyze failed"
"$dist/orvane" apply examples/chelsea.png --stats "$work/coffee.stats" -o "$work/shell.png" >/dev/null ||
  fail "apply failed"
export TMPDIR=$gimp_home/tmp  # the command's Wine server and GIMP's one
timeout 240 env -u DISPLAY GIMP2_DIRECTORY="$gimp_home/gimp" HOME="$gimp_home" gimp-console-2.10 -i -d -f \
  -b "(let* ((i (car (gimp-file-load RUN-NONINTERACTIVE \"examples/chelsea.png\" \"chelsea.png\")))
             (d (car (gimp-image-get-active-drawable i))))
        (plug-in-orvane-apply RUN-NONINTERACTIVE i d \"$work/coffee.stats\")
        (file-png-save2 RUN-NONINTERACTIVE i d \"$work/gimp.png\" \"gimp.png\" 0 9 0 0 0 0 0 0 1))" \
  -b '(gimp-quit 0)' >"$work/gimp.log" 2>&1
grep -q 'batch command executed successfully' "$work/gimp.log" || fail "GIMP: $(tail -n 5 "$work/gimp.log")"
/usr/bin/python3 - "$work/shell.png" "$work/gimp.png" <<'PY' || fail "the packaged plug-in's Apply is not the command's"
import sys
import numpy as np
from PIL import Image
a, b = (np.asarray(Image.open(p).convert("RGB")) for p in sys.argv[1:])
sys.exit(0 if a.shape == b.shape and (a == b).all() else 1)
PY
# A server still there is ended; none may be (it ends a few seconds after
# its last program), when -k answers 1, which is no failure of the package.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1

if [ "$failures" -eq 0 ]; then
  echo "package: $(basename "$deb") checked, a match ran from it, and GIMP ran its plug-in"
fi
[ "$failures" -eq 0 ]
