#!/usr/bin/python3
"""Test images and measures for the orvane command's end-to-end tests.

  images.py make DIR            writes the small fixtures into DIR
  images.py cdf A B             per plane, the mean absolute difference of the
                                cumulative level distributions of A and B
  images.py planes IMAGE        per plane, the lowest and highest level
  images.py size IMAGE          width and height
"""
import struct
import sys
import zlib

import numpy as np
from PIL import Image


def png_header_only(path, width, height):
    """A PNG that claims width x height but holds no pixels: enough for a
    reader that checks the size before it decodes."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IEND", b""))


def make(folder):
    rng = np.random.default_rng(7)
    gradient = np.zeros((60, 80, 3), np.uint8)
    gradient[..., 0] = np.linspace(0, 255, 80)[None, :]
    gradient[..., 1] = np.linspace(0, 255, 60)[:, None]
    gradient[..., 2] = 128
    Image.fromarray(gradient).save(f"{folder}/gradient.png")
    Image.fromarray(gradient).save(f"{folder}/gradient.bmp")
    noise = rng.integers(0, 256, (50, 70, 4), np.uint8)
    Image.fromarray(noise, "RGBA").save(f"{folder}/noise.tga")
    gray = rng.integers(0, 256, (40, 30), np.uint8)
    Image.fromarray(gray, "L").save(f"{folder}/gray.png")
    deep = (np.arange(40 * 30, dtype=np.uint16).reshape(40, 30) * 50)
    Image.fromarray(deep, "I;16").save(f"{folder}/deep.png")
    # Half red, half blue, and a mask that selects only the red half.
    halves = np.zeros((40, 60, 3), np.uint8)
    halves[:, :30] = (255, 0, 0)
    halves[:, 30:] = (0, 0, 255)
    Image.fromarray(halves).save(f"{folder}/halves.png")
    mask = np.zeros((40, 60), np.uint8)
    mask[:, :30] = 200
    mask[:, 30:] = 128  # exactly half selected is not selected
    Image.fromarray(mask, "L").save(f"{folder}/halves_mask.png")
    Image.fromarray(np.zeros((40, 60), np.uint8), "L").save(f"{folder}/empty_mask.png")
    Image.fromarray(np.zeros((10, 10), np.uint8), "L").save(f"{folder}/small_mask.png")
    with open(f"{folder}/broken.png", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\nnot really")
    Image.fromarray(np.zeros((1, 40000, 3), np.uint8)).save(f"{folder}/too_wide.png")
    png_header_only(f"{folder}/too_large.png", 16000, 16000)


def planes(path):
    a = np.asarray(Image.open(path).convert("RGB")).reshape(-1, 3)
    return [(int(a[:, p].min()), int(a[:, p].max())) for p in range(3)]


def cdf(a_path, b_path):
    a = np.asarray(Image.open(a_path).convert("RGB")).reshape(-1, 3)
    b = np.asarray(Image.open(b_path).convert("RGB")).reshape(-1, 3)
    out = []
    for p in range(3):
        ca = np.cumsum(np.bincount(a[:, p], minlength=256)) / len(a)
        cb = np.cumsum(np.bincount(b[:, p], minlength=256)) / len(b)
        out.append(float(np.mean(np.abs(ca - cb))))
    return out


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "make":
        make(sys.argv[2])
    elif command == "cdf":
        print(" ".join(f"{d:.5f}" for d in cdf(sys.argv[2], sys.argv[3])))
    elif command == "planes":
        print(" ".join(f"{lo}-{hi}" for lo, hi in planes(sys.argv[2])))
    elif command == "size":
        print("%d %d" % Image.open(sys.argv[2]).size)
