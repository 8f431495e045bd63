#!/usr/bin/env bash
# Installs what building and testing Orvane needs on Debian, and nothing that is
# already there. Safe to run again: it only installs missing packages.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev
  googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386
  xvfb xauth x11-apps x11-utils xdotool imagemagick
  libvips-dev libvips-tools liblcms2-dev colord-data libjxl-dev libtiff-dev libexif-dev libheif-dev librsvg2-dev
  pkg-config parallel openssh-client rsync dpkg-dev
  slurmctld slurmd slurm-client munge
  ffmpeg opencolorio-tools
  python3 python3-numpy python3-pil libimage-exiftool-perl
  lintian help2man
  chromium chromium-driver python3-selenium
  gimp libgimp2.0-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

needs_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  needs_i386=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $needs_i386 -eq 0 ]; then
  echo "setup: everything needed is installed"
  exit 0
fi

command_text="dpkg --add-architecture i386 && apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: run as root:" >&2
  echo "  $command_text" >&2
  exit 1
fi

echo "setup: installing: ${missing[*]}"
if [ $needs_i386 -eq 1 ]; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "setup: done"
