#!/usr/bin/env bash
# The Debian package: scripts/package.sh builds it from ORVANE_DIST into a
# scratch folder; its fields and contents are checked, it is unpacked with
# dpkg-deb -x and a match runs from the unpacked tree, through the /usr/bin
# symlink, giving the bytes the built command gives. Runs inside a private
# prefix (tests/wine/run_in_prefix.sh):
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
for doc in README.md docs/scaling.md docs/host-protocol.md; do
  grep -qE " \./usr/share/doc/orvane/$doc$" <<<"$listing" || fail "no $doc in /usr/share/doc/orvane"
done

root=$work/scratch
dpkg-deb -x "$deb" "$root"
for f in orvane-host.exe Orvane.8bf; do
  cmp -s "$dist/$f" "$root/usr/lib/orvane/$f" || fail "usr/lib/orvane/$f is not the built $f"
done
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

if [ "$failures" -eq 0 ]; then
  echo "package: $(basename "$deb") checked, and a match ran from it"
fi
[ "$failures" -eq 0 ]
