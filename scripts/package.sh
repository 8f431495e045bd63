#!/usr/bin/env bash
# Builds the Debian package of Orvane from the built dist/ folder:
#   /usr/lib/orvane/orvane, orvane-host.exe, Orvane.8bf   the command, the host
#                                                          program and the module
#   /usr/bin/orvane -> ../lib/orvane/orvane                the command on the PATH
#   /usr/lib/gimp/2.0/plug-ins/orvane/orvane               the GIMP plug-in, in a folder
#                                                          of its name (GIMP runs what
#                                                          lies at the top of plug-ins/)
#   .../plug-ins/orvane/orvane-host.exe, Orvane.8bf        links to the ones above
#   /usr/share/doc/orvane/                                 README, docs/, examples/,
#                                                          copyright, changelog.gz
#   /usr/share/man/man1/orvane.1.gz                        made from orvane --help
#   /usr/share/orvane/slurm/orvane-array.sh                a batch as a Slurm array job
#                                                          (docs/scaling.md)
# The command finds its host and module beside its real path, so the symlink
# is all the PATH needs, and the plug-in its host and module beside itself,
# which the links are. Depends: what dpkg-shlibdeps reads off the command's
# shared libraries (libvips and its C++ runtime, the C library), plus wine and
# wine32:i386 for the host and ffmpeg for video; the plug-in's (libgimp and
# what it stands on) are only suggested, since GIMP, which alone runs it,
# brings them. The version is the CMake project's.
#   scripts/package.sh [OUTPUT_FOLDER]     (default: dist/)
# Prints the path of the package, OUTPUT_FOLDER/orvane_VERSION_ARCH.deb.
# What is missing from dist/ is built first (scripts/build.sh). ORVANE_DIST
# packages another folder instead, which then has to be complete;
# ORVANE_MAINTAINER overrides the Maintainer field.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out_dir=${1:-$root/dist}
dist=${ORVANE_DIST:-$root/dist}

die() {
  echo "package: $*" >&2
  exit 1
}

for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || die "$tool is missing (Debian package dpkg-dev)"
done
command -v help2man >/dev/null || die "help2man is missing (Debian package help2man)"

# The trees whose products are missing.
if [ -z "${ORVANE_DIST:-}" ]; then
  trees=()
  [ -f "$dist/orvane" ] || trees+=(command)
  if [ ! -f "$dist/orvane-host.exe" ] || [ ! -f "$dist/Orvane.8bf" ]; then
    trees+=(win32)
  fi
  [ -f "$dist/gimp/orvane/orvane" ] || trees+=(gimp)
  if [ ${#trees[@]} -gt 0 ]; then
    echo "package: building ${trees[*]}" >&2
    bash "$root/scripts/build.sh" "${trees[@]}" >&2
  fi
fi
for f in orvane orvane-host.exe Orvane.8bf gimp/orvane/orvane; do
  [ -f "$dist/$f" ] || die "$dist/$f is missing"
done

version=$(sed -nE 's/^[[:space:]]*project\([[:space:]]*Orvane[[:space:]]+VERSION[[:space:]]+([0-9][0-9.]*).*/\1/p' \
  "$root/CMakeLists.txt" | head -n 1)
[ -n "$version" ] || die "no project version in CMakeLists.txt"
arch=$(dpkg --print-architecture)

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/orvane

plug_in=usr/lib/gimp/2.0/plug-ins/orvane
install -d "$stage/DEBIAN" "$stage/usr/lib/orvane" "$stage/usr/bin" "$stage/$plug_in" \
  "$stage/usr/share/doc/orvane/docs" "$stage/usr/share/doc/orvane/examples" \
  "$stage/usr/share/man/man1" "$stage/usr/share/orvane/slurm"
# Stripped as dh_strip strips: no symbols, no comment or note sections.
install -m 0755 "$dist/orvane" "$stage/usr/lib/orvane/orvane"
install -m 0755 "$dist/gimp/orvane/orvane" "$stage/$plug_in/orvane"
for binary in usr/lib/orvane/orvane "$plug_in/orvane"; do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/$binary"
done
maintainer=${ORVANE_MAINTAINER:-Orvane developers <orvane-developers@users.noreply.github.com>}
install -m 0644 "$root/scripts/package/copyright" "$stage/usr/share/doc/orvane/copyright"
gzip -9nc "$root/scripts/package/changelog" >"$stage/usr/share/doc/orvane/changelog.gz"
# The manual page is the help text, so the two never disagree.
help2man --no-info --no-discard-stderr --version-string="$version" \
  --name="match the colours of one photograph to others, from a shell" "$dist/orvane" |
  gzip -9n >"$stage/usr/share/man/man1/orvane.1.gz"
chmod 0644 "$stage/usr/share/man/man1/orvane.1.gz" "$stage/usr/share/doc/orvane/changelog.gz"
install -m 0644 "$dist/orvane-host.exe" "$dist/Orvane.8bf" "$stage/usr/lib/orvane/"
ln -s ../lib/orvane/orvane "$stage/usr/bin/orvane"
ln -s ../../../../orvane/orvane-host.exe "$stage/$plug_in/orvane-host.exe"
ln -s ../../../../orvane/Orvane.8bf "$stage/$plug_in/Orvane.8bf"
install -m 0755 "$root/scripts/package/slurm/orvane-array.sh" "$stage/usr/share/orvane/slurm/"
install -m 0644 "$root/README.md" "$stage/usr/share/doc/orvane/"
# The documents and the pictures the README shows, as they lie beside it.
for folder in docs examples; do
  find "$root/$folder" -maxdepth 1 -type f -exec install -m 0644 {} "$stage/usr/share/doc/orvane/$folder/" \;
done

# dpkg-shlibdeps wants a source package's control file; a minimal one will do.
mkdir -p "$work/src/debian"
printf 'Source: orvane\n\nPackage: orvane\nArchitecture: %s\n' "$arch" >"$work/src/debian/control"
fields=$(cd "$work/src" && dpkg-shlibdeps -O "$stage/usr/lib/orvane/orvane" \
  -dSuggests "$stage/$plug_in/orvane" 2>/dev/null) ||
  die "dpkg-shlibdeps could not read the command's or the plug-in's libraries"
shlibs=$(sed -n 's/^shlibs:Depends=//p' <<<"$fields")
suggests=$(sed -n 's/^shlibs:Suggests=//p' <<<"$fields")
[ -n "$shlibs" ] || die "dpkg-shlibdeps found no libraries for the command"
[ -n "$suggests" ] || die "dpkg-shlibdeps found no libraries for the plug-in"

installed_size=$(du -sk --apparent-size "$stage/usr" | cut -f1)
cat >"$stage/DEBIAN/control" <<EOF
Package: orvane
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $shlibs, wine, wine32:i386, ffmpeg
Suggests: gimp, $suggests
Enhances: gimp
Section: graphics
Priority: optional
Description: match the colours of one photograph to others, from a shell
 Orvane is a 32-bit Windows filter module that stores the red, green and
 blue level distributions of one image and reshapes others to follow them.
 The orvane command runs it under Wine for whole batches of files (JPEG,
 PNG, TIFF, WebP and what else libvips reads), keeping their metadata:
 .
   orvane match reference.jpg photo.jpg -o matched.jpg
 .
 In GIMP it is under Colors > Orvane, on the layer and its selection.
 The module itself can be copied into hosts of its plug-in interface.
EOF

# Every file dated by the last commit, so the same tree packs the same way.
if epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
  export SOURCE_DATE_EPOCH=$epoch
  find "$stage" -exec touch -h -d "@$epoch" {} +
fi

mkdir -p "$out_dir"
deb=$out_dir/orvane_${version}_${arch}.deb
dpkg-deb --build --root-owner-group "$stage" "$work/package.deb" >/dev/null
mv -f "$work/package.deb" "$deb"
echo "$deb"
