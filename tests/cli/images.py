#!/usr/bin/python3
"""Fixtures and measures for the orvane command's end-to-end tests.

  images.py make DIR          writes the small fixtures into DIR
  images.py cdf A B           per plane, the mean absolute difference of the
                              cumulative level distributions of A and B
  images.py same A B          exit 0 when A and B hold the same RGB(A) pixels
  images.py icc IMAGE         the embedded colour profile's bytes, as hex
  images.py orientation IMAGE the EXIF (or TIFF) orientation, 0 for none
  images.py size IMAGE        width and height
  images.py alpha A B         exit 0 when both have transparency and it is equal
  images.py artist IMAGE      the EXIF artist, empty for none
  images.py means IMAGE       per plane, the mean level in sRGB (converted from
                              the embedded profile by Pillow's own lcms)
"""
import io
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from PIL import Image, ImageCms
from PIL.ImageCms import ImageCmsProfile


def profile_bytes():
    return ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()


def photo(width=96, height=64):
    rng = np.random.default_rng(11)
    a = np.zeros((height, width, 3), np.uint8)
    a[..., 0] = np.linspace(0, 255, width)[None, :]
    a[..., 1] = np.linspace(0, 255, height)[:, None]
    a[..., 2] = rng.integers(0, 256, (height, width))
    return a


XMP = (b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/'
       b'22-rdf-syntax-ns#"><rdf:Description xmlns:dc="http://purl.org/dc/elements/1.1/" '
       b'dc:source="orvane-test-xmp"/></rdf:RDF></x:xmpmeta>')


def with_xmp(jpeg):
    """The JPEG with an XMP segment (APP1) right after its start marker."""
    body = b"http://ns.adobe.com/xap/1.0/\0" + XMP
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + jpeg[2:]


def phone_exif():
    """EXIF as a phone writes it: orientation, make, date taken, GPS and the
    artist (exiftool writes the sub-IFDs Pillow does not)."""
    exif = Image.Exif()
    exif[0x0112] = 6  # rotate 90 degrees to show; the pixels stay as stored
    exif[0x013B] = "orvane test"  # the artist, a tag of no use to the command
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "exif.jpg")
        Image.fromarray(np.zeros((8, 8, 3), np.uint8)).save(path, exif=exif.tobytes())
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=OrvaneCam",
                        "-DateTimeOriginal=2026:01:02 03:04:05", "-GPSLatitude=52.37",
                        "-GPSLatitudeRef=N", path], check=True)
        return Image.open(path).info["exif"]


def make(folder):
    icc = profile_bytes()
    exif = phone_exif()
    rgb = Image.fromarray(photo())
    buffer = io.BytesIO()
    rgb.save(buffer, "JPEG", quality=95, icc_profile=icc, exif=exif)
    with open(f"{folder}/photo.jpg", "wb") as f:
        f.write(with_xmp(buffer.getvalue()))
    rgb.save(f"{folder}/photo.png", icc_profile=icc, exif=exif)
    rgb.save(f"{folder}/photo.tif", icc_profile=icc, compression="tiff_lzw")
    rgb.save(f"{folder}/photo.webp", lossless=True, icc_profile=icc, exif=exif)
    rgb.save(f"{folder}/photo.bmp")
    rgb.save(f"{folder}/gradient.png")
    rgba = np.dstack([photo(), np.tile(np.arange(96, dtype=np.uint8)[None, :] * 2, (64, 1))])
    Image.fromarray(rgba, "RGBA").save(f"{folder}/rgba.png")
    grey = Image.fromarray(photo()[..., 0], "L")
    grey.save(f"{folder}/grey.png")
    deep = (np.arange(64 * 96, dtype=np.uint16).reshape(64, 96) * 10)
    Image.fromarray(deep, "I;16").save(f"{folder}/deep.png")
    frames = [Image.fromarray(photo()).convert("P"), Image.fromarray(255 - photo()).convert("P")]
    frames[0].save(f"{folder}/anim.gif", save_all=True, append_images=frames[1:], duration=100)
    # Damaged files: no image at all, and a PNG cut in half.
    with open(f"{folder}/broken.png", "wb") as f:
        f.write(b"not an image at all")
    noise = np.random.default_rng(3).integers(0, 256, (64, 96, 3), np.uint8)
    buffer = io.BytesIO()
    Image.fromarray(noise).save(buffer, "PNG")
    with open(f"{folder}/truncated.png", "wb") as f:
        f.write(buffer.getvalue()[: len(buffer.getvalue()) // 2])
    # A JPEG with a marker amid its pixels' data (libjpeg warns and makes up
    # the rest), a JPEG XL with bytes of its pixels' data flipped (libjxl
    # traces its failure on stderr), and an SVG declaring 10^8 x 1 pixels...
    buffer = io.BytesIO()
    Image.fromarray(noise).save(buffer, "JPEG", quality=90)
    jpeg = buffer.getvalue()
    at = len(jpeg) * 3 // 4
    with open(f"{folder}/corrupt.jpg", "wb") as f:
        f.write(jpeg[:at] + b"\xff\xd9" + jpeg[at + 2:])
    Image.fromarray(noise).save(f"{folder}/noise.png")
    subprocess.run(["vips", "copy", f"{folder}/noise.png", f"{folder}/noise.jxl"], check=True)
    jxl = bytearray(open(f"{folder}/noise.jxl", "rb").read())
    os.remove(f"{folder}/noise.png")
    os.remove(f"{folder}/noise.jxl")
    for i in range(len(jxl) // 2, len(jxl) // 2 + 40):
        jxl[i] ^= 0x5A
    with open(f"{folder}/corrupt.jxl", "wb") as f:
        f.write(bytes(jxl))
    with open(f"{folder}/huge.svg", "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="100000000" height="1">'
                '<rect width="100%" height="100%" fill="red"/></svg>')
    # ... and one whose size only its view box gives, which librsvg leaves
    # to libvips.
    with open(f"{folder}/huge-box.svg", "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100000000 1"></svg>')
    # Masks: the image's size selecting the left half, another size, none.
    mask = np.zeros((64, 96), np.uint8)
    mask[:, :48] = 200
    mask[:, 48:] = 128  # exactly half selected is not selected
    Image.fromarray(mask, "L").save(f"{folder}/left_mask.png")
    Image.fromarray(np.full((10, 10), 255, np.uint8), "L").save(f"{folder}/small_mask.png")
    Image.fromarray(np.full((64, 96), 128, np.uint8), "L").save(f"{folder}/empty_mask.png")


def rgba_array(path):
    im = Image.open(path)
    return np.asarray(im.convert("RGBA" if "A" in im.getbands() else "RGB"))


def cdf_distance(a_path, b_path):
    def cdf(path):
        a = np.asarray(Image.open(path).convert("RGB")).reshape(-1, 3)
        return [np.cumsum(np.bincount(a[:, p], minlength=256)) / len(a) for p in range(3)]
    a, b = cdf(a_path), cdf(b_path)
    return " ".join(f"{np.abs(a[p] - b[p]).mean():.4f}" for p in range(3))


def srgb_means(path):
    im = Image.open(path).convert("RGB")
    icc = Image.open(path).info.get("icc_profile")
    if icc:
        im = ImageCms.profileToProfile(im, ImageCmsProfile(io.BytesIO(icc)),
                                       ImageCms.createProfile("sRGB"),
                                       renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC)
    a = np.asarray(im).reshape(-1, 3).astype(float)
    return " ".join(f"{a[:, p].mean():.2f}" for p in range(3))


def orientation(path):
    im = Image.open(path)
    value = im.getexif().get(0x0112, 0)
    if not value and hasattr(im, "tag_v2"):
        value = im.tag_v2.get(274, 0)
    return value


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "make":
        make(args[0])
    elif command == "cdf":
        print(cdf_distance(args[0], args[1]))
    elif command == "same":
        a, b = rgba_array(args[0]), rgba_array(args[1])
        sys.exit(0 if a.shape == b.shape and (a == b).all() else 1)
    elif command == "icc":
        print((Image.open(args[0]).info.get("icc_profile") or b"").hex())
    elif command == "orientation":
        print(orientation(args[0]))
    elif command == "means":
        print(srgb_means(args[0]))
    elif command == "artist":
        print(Image.open(args[0]).getexif().get(0x013B, ""))
    elif command == "size":
        print(*Image.open(args[0]).size)
    elif command == "alpha":
        a, b = np.asarray(Image.open(args[0])), np.asarray(Image.open(args[1]))
        sys.exit(0 if a.ndim == 3 and b.ndim == 3 and a.shape[2] == 4 and b.shape[2] == 4
                 and (a[..., 3] == b[..., 3]).all() else 1)
    else:
        sys.exit(f"images.py: unknown command {command}")


if __name__ == "__main__":
    main()
