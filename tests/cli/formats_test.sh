#!/usr/bin/env bash
# What each format is read and written as: the output's extension chooses
# its coding, --quality and --lossless reach the formats that have them, and
# the profile, the orientation and the metadata carry over as far as the
# format holds them.
#   formats_test.sh CASE   (in a prefix of its own: run_in_prefix.sh)
# shellcheck source=lib.sh source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The first COUNT bytes of FILE, in hex.
magic() { head -c "$2" "$1" | od -An -tx1 | tr -d ' \n'; }

# The tags a phone's photo carries, as exiftool reads them.
phone_tags() { exiftool -s3 -Make -Artist -DateTimeOriginal -GPSLatitude -- "$1" | tr '\n' '|'; }

# Formats in and out: each row an input, an output, the output's first bytes
# and what must carry over (icc: the profile's bytes; orientation: the tag;
# pixels: the same pixels; alpha: the same transparency) and a note the
# command must give.
case_formats() {
  local -a rows=(
    "photo.jpg|out-jpg.jpg|ffd8ff|icc orientation exif xmp|"
    "photo.png|out-png.png|89504e47|icc orientation pixels|"
    "photo.tif|out-tif.tif|49492a00|icc pixels lzw|"
    "photo.webp|out-webp.webp|52494646|icc orientation pixels|"
    "photo.png|out-tif-from-png.tiff|49492a00|icc pixels|"
    "photo.jpg|out-webp-from-jpg.webp|52494646|icc orientation exif xmp|"
    "photo.bmp|out-bmp.png|89504e47|pixels|"
    "rgba.png|out-rgba.png|89504e47|pixels alpha|"
    "rgba.png|out-rgba.jpg|ffd8ff||JPEG keeps no transparency"
    "grey.png|out-grey.png|89504e47||grey, converted to RGB"
    "deep.png|out-deep.png|89504e47||16-bit, converted to 8-bit"
    "anim.gif|out-gif.png|89504e47||2 frames or pages; only the first is used"
    "photo.heic|out-heic.png|89504e47|icc exif|"
    "photo.heic|out-heic.jpg|ffd8ff|icc orientation exif|"
    "photo.heic|out-heic.heic|000000|icc exif|"
  )
  # A phone's HEIC: what libvips writes from the JPEG, EXIF and profile and all.
  vips copy "$work/photo.jpg" "$work/photo.heic"
  for row in "${rows[@]}"; do
    IFS='|' read -r in out want keeps note <<<"$row"
    run apply "$work/$in" -o "$work/$out" --plugin "$pass"
    [ "$code" -eq 0 ] || { fail "$in -> $out: exit $code: $(cat "$work/stderr")"; continue; }
    local got
    got=$(magic "$work/$out" $((${#want} / 2)))
    [ "$got" = "$want" ] || fail "$out starts with $got, not $want"
    for k in $keeps; do
      case $k in
        icc) [ "$(icc_of "$work/$out")" = "$(icc_of "$work/$in")" ] || fail "$out: the colour profile changed" ;;
        orientation)
          [ "$("$py" "$images" orientation "$work/$out")" = 6 ] || fail "$out: the orientation tag is gone"
          [ "$("$py" "$images" size "$work/$out")" = "96 64" ] || fail "$out: the pixels were turned" ;;
        pixels) same_pixels "$work/$in" "$work/$out" || fail "$out: the pixels changed" ;;
        alpha) "$py" "$images" alpha "$work/$in" "$work/$out" || fail "$out: the transparency changed" ;;
        exif) [ "$(phone_tags "$work/$out")" = "$(phone_tags "$work/$in")" ] || fail "$out: the EXIF changed: $(phone_tags "$work/$out")" ;;
        xmp) grep -qaF 'dc:source="orvane-test-xmp"' "$work/$out" || fail "$out: the XMP is gone" ;;
        lzw) [ "$(exiftool -s3 -Compression -- "$work/$out")" = LZW ] || fail "$out: not LZW as its input" ;;
      esac
    done
    if [ -n "$note" ]; then
      grep -qF -- "$note" "$work/stdout" || fail "$in -> $out: no note '$note': $(cat "$work/stdout")"
    fi
  done
  # What the command writes, it reads back, in every format it writes.
  local ext
  for ext in jpg jpeg png tif tiff webp heic heif avif jxl gif; do
    run apply "$work/photo.png" -o "$work/round.$ext" --plugin "$pass"
    [ "$code" -eq 0 ] || { fail "writing .$ext: exit $code: $(cat "$work/stderr")"; continue; }
    run apply "$work/round.$ext" -o "$work/round-$ext.png" --plugin "$pass"
    [ "$code" -eq 0 ] || fail "reading back .$ext: exit $code: $(cat "$work/stderr")"
  done
  [ "$(exiftool -s3 -FileType "$work/round.avif")" = AVIF ] || fail ".avif is not AVIF: $(exiftool -s3 -FileType "$work/round.avif")"
  # --quality and --lossless: each row the options, the output, and the
  # note the command must give ('' for none); a low quality makes a smaller
  # file than the default, a lossless one the input's pixels.
  local -a coded=(
    "--quality 10|q.jpg|"
    "--quality 10|q.webp|"
    "--quality 10|q.avif|"
    "--lossless|l.webp|"
    "--lossless|l.jxl|"
    "--lossless|l.avif|"
    "--lossless|l.heic|"
    "--quality 10|q.png|PNG is lossless; --quality is not used"
    "--lossless|l.jpg|JPEG has no lossless coding; written at quality 95"
  )
  for row in "${coded[@]}"; do
    IFS='|' read -r options out note <<<"$row"
    # shellcheck disable=SC2086
    run apply "$work/gradient.png" -o "$work/$out" --plugin "$pass" $options
    [ "$code" -eq 0 ] || { fail "$options -> $out: exit $code: $(cat "$work/stderr")"; continue; }
    case $options in
      --lossless) [ -n "$note" ] || same_pixels "$work/gradient.png" "$work/$out" || fail "$out: --lossless changed the pixels" ;;
      --quality*)
        [ -n "$note" ] || [ "$(stat -c %s "$work/$out")" -lt "$(stat -c %s "$work/round.${out##*.}")" ] ||
          fail "$out at --quality 10 is no smaller than at the default" ;;
    esac
    if [ -n "$note" ]; then
      grep -qF -- "$out: $note" "$work/stdout" || fail "$options -> $out: no note '$note': $(cat "$work/stdout")"
    fi
  done
  # PNG at the size libpng's adaptive filtering gives.
  "$py" - "$work/big.png" <<'PY'
import sys
import numpy as np
from PIL import Image
y, x = np.mgrid[0:600, 0:800]
a = np.dstack([(x * 255 // 800), (y * 255 // 600), ((x + y) % 256)]).astype(np.uint8)
a = np.clip(a.astype(int) + np.random.default_rng(1).integers(-6, 7, a.shape), 0, 255).astype(np.uint8)
Image.fromarray(a).save(sys.argv[1])
PY
  expect_ok apply "$work/big.png" -o "$work/big-out.png" --plugin "$pass"
  vips copy "$work/big.png" "$work/big-vips.png[filter=all]"
  local ours theirs
  ours=$(stat -c %s "$work/big-out.png")
  theirs=$(stat -c %s "$work/big-vips.png")
  awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a <= b * 1.05 && a >= b * 0.95) }' || fail "PNG of $ours bytes, libpng's filtering gives $theirs"
  no_leftovers
}

# What each format keeps of a phone's photograph, read back with exiftool
# (libvips for what a JPEG-XL keeps in its codestream): each row the output's
# extension and what it must carry (make, gps, date, artist: the EXIF tags;
# orientation: 6, the pixels not turned; icc: the profile's bytes; iptc: the
# keyword; xmp: the packet). No result keeps the input's EXIF thumbnail,
# which shows the picture before it was graded.
case_metadata() {
  cp "$work/photo.jpg" "$work/phone.jpg"
  exiftool -q -overwrite_original -IPTC:Keywords=orvane-keyword '-ThumbnailImage<=photo.jpg' -- "$work/phone.jpg" ||
    fail "exiftool could not make the fixture"
  [ -n "$(exiftool -s3 -ThumbnailLength -- "$work/phone.jpg")" ] || fail "the fixture has no thumbnail"
  local -a rows=(
    "jpg|make gps date artist orientation icc iptc xmp"
    "png|make gps date artist orientation icc xmp"
    "tif|make gps date artist orientation icc iptc xmp"
    "webp|make gps date artist orientation icc xmp"
    "heic|make gps date artist orientation icc xmp"
    "avif|make gps date artist orientation icc xmp"
    "avif --lossless|make gps date artist orientation icc xmp"
    "jxl|make gps date artist orientation icc xmp"
    "gif|"
  )
  local want_icc
  want_icc=$(icc_of "$work/phone.jpg")
  for row in "${rows[@]}"; do
    IFS='|' read -r ext keeps <<<"$row"
    local options=${ext#* }
    [ "$options" = "$ext" ] && options=""
    ext=${ext%% *}
    local label=".$ext${options:+ $options}"
    local out=$work/kept.$ext
    # shellcheck disable=SC2086
    run apply "$work/phone.jpg" -o "$out" --plugin "$pass" $options
    [ "$code" -eq 0 ] || { fail "phone.jpg -> $label: exit $code: $(cat "$work/stderr")"; continue; }
    local k got
    for k in $keeps; do
      case $k in
        make) got=$(exiftool -s3 -Make -- "$out"); [ "$got" = OrvaneCam ] || fail "$label: Make is '$got'" ;;
        gps) got=$(exiftool -s3 -n -GPSLatitude -- "$out"); [ "$got" = 52.37 ] || fail "$label: GPSLatitude is '$got'" ;;
        date) got=$(exiftool -s3 -DateTimeOriginal -- "$out"); [ "$got" = "2026:01:02 03:04:05" ] || fail "$label: DateTimeOriginal is '$got'" ;;
        artist) got=$(exiftool -s3 -Artist -- "$out"); [ "$got" = "orvane test" ] || fail "$label: Artist is '$got'" ;;
        orientation)
          got=$(exiftool -s3 -n -Orientation -- "$out")
          [ "$got" = 6 ] || fail "$label: the orientation is '$got'"
          # A JPEG-XL says it in its codestream too, which libjxl follows as
          # it decodes: libvips is handed the picture turned, as it shows.
          local width=96
          [ "$ext" = jxl ] && width=64
          [ "$(vipsheader -f width "$out" 2>/dev/null)" = $width ] || fail "$label: the pixels were turned, or a JPEG-XL's codestream has no orientation" ;;
        icc)
          if [ "$ext" = jxl ]; then
            # libjxl keeps a known profile's colour space, by name, and gives
            # back its own profile for it; exiftool reads neither, libvips does.
            vips copy "$out" "$work/kept-jxl.png" 2>/dev/null
            got=$(exiftool -s3 -ICC_Profile:ProfileDescription -- "$work/kept-jxl.png")
            case $got in *_SRG_*) ;; *) fail "$label: the colour profile is not sRGB's: '$got'" ;; esac
          else
            got=$(icc_of "$out")
            [ "$got" = "$want_icc" ] || fail "$label: the colour profile changed"
          fi ;;
        iptc) got=$(exiftool -s3 -IPTC:Keywords -- "$out"); [ "$got" = orvane-keyword ] || fail "$label: the IPTC keyword is '$got'" ;;
        xmp) got=$(exiftool -s3 -XMP-dc:Source -- "$out"); [ "$got" = orvane-test-xmp ] || fail "$label: the XMP source is '$got'" ;;
      esac
    done
    got=$(exiftool -s3 -ThumbnailLength -ThumbnailImage -- "$out")
    [ -z "$got" ] || fail "$label: the input's thumbnail was kept"
    got=$(exiftool -s3 -Warning -- "$out")
    case $got in *IPTC*) fail "$label: exiftool finds its IPTC bad: $got" ;; esac
  done
  no_leftovers
}

run_case "$@"
