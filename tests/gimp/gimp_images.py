#!/usr/bin/python3
"""The images the GIMP cases run on, and the checks of what GIMP wrote:

    gimp_images.py make FOLDER
    gimp_images.py same A B                     the same 8-bit pixels
    gimp_images.py counts STATS IMAGE [MASK]    STATS holds IMAGE's distributions,
                                                counting pixels whose MASK byte is above 128
    gimp_images.py same-counts STATS_A STATS_B  both hold the same distributions
    gimp_images.py blended IN OUT APPLIED MASK  OUT is IN where MASK is 0, APPLIED where
                                                it is 255, between them elsewhere
    gimp_images.py grey IN_RGB_RESULT OUT_GREY  OUT_GREY is the luminance of the result
    gimp_images.py deep IN16 OUT16 IN8 OUT8 TOL 16-bit values through the 8-bit run's
                                                tables, interpolated between levels (within
                                                TOL of 65535)
    gimp_images.py raw16 PATH                   (internal) a 16-bit PNG's samples
Exits non-zero with one line when a check fails.
"""
import os
import struct
import subprocess
import sys

import numpy as np
from PIL import Image

W, H = 64, 48


def photo(seed, width=W, height=H):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    base = np.stack([x * 255 / width, y * 255 / height, (x + y) * 255 / (width + height)], -1)
    noisy = base * 0.6 + rng.integers(0, 100, (height, width, 3))
    return np.clip(noisy, 0, 255).astype(np.uint8)


def feathered_mask():
    """A selection with every coverage: 0 on the left, 255 on the right, a
    ramp between that passes 128 and 129, and a column of each."""
    x = np.arange(W)
    row = np.clip((x - 16) * 255 / 31, 0, 255).round().astype(np.uint8)
    row[20], row[21], row[22] = 127, 128, 129
    return np.tile(row, (H, 1))


def write16(path, samples):
    """A 16-bit RGB PNG, through vips (Pillow writes no 16-bit RGB)."""
    raw = path + ".raw"
    samples.astype("<u2").tofile(raw)
    h, w, _ = samples.shape
    subprocess.run(["vips", "rawload", raw, path + ".v", str(w), str(h), "3", "--format", "ushort"],
                   check=True)
    subprocess.run(["vips", "copy", path + ".v", path, "--interpretation", "rgb16"], check=True)
    for scratch in (raw, path + ".v"):
        os.remove(scratch)


def read16(path):
    raw = path + ".read.raw"
    out = subprocess.run(["vipsheader", "-f", "width", path], check=True, capture_output=True, text=True)
    w = int(out.stdout)
    h = int(subprocess.run(["vipsheader", "-f", "height", path], check=True, capture_output=True,
                           text=True).stdout)
    bands = int(subprocess.run(["vipsheader", "-f", "bands", path], check=True, capture_output=True,
                               text=True).stdout)
    fmt = subprocess.run(["vipsheader", "-f", "format", path], check=True, capture_output=True,
                         text=True).stdout.strip()
    if "USHORT" not in fmt.upper():
        sys.exit(f"{path} is not 16-bit ({fmt})")
    subprocess.run(["vips", "rawsave", path, raw], check=True)
    samples = np.fromfile(raw, dtype="<u2").reshape(h, w, bands)[:, :, :3].astype(np.int64)
    os.remove(raw)
    return samples


def make(folder):
    Image.fromarray(photo(1)).save(f"{folder}/photo.png")
    Image.fromarray(photo(2)[::-1, ::-1] // 2 + 60).save(f"{folder}/reference.png")
    mask = feathered_mask()
    Image.fromarray(mask, "L").save(f"{folder}/feathered-mask.png")
    # The same coverage as a layer's alpha, which GIMP turns into a selection.
    holder = np.zeros((H, W, 4), np.uint8)
    holder[:, :, 3] = mask
    Image.fromarray(holder, "RGBA").save(f"{folder}/feathered-selection.png")
    hard = np.zeros((H, W), np.uint8)
    hard[10:30, 8:40] = 255
    Image.fromarray(hard, "L").save(f"{folder}/hard-mask.png")
    # The canvas rectangle (30, 15) to (90, 75) over the layer at (17, 9), in
    # the layer's own coordinates.
    offset = np.zeros((H, W), np.uint8)
    offset[6:, 13:] = 255
    Image.fromarray(offset, "L").save(f"{folder}/offset-mask.png")
    # Selected at most half anywhere: the module would count nothing.
    half = np.zeros((H, W, 4), np.uint8)
    half[:, :, 3] = 128
    Image.fromarray(half, "RGBA").save(f"{folder}/half-selection.png")
    rgba = np.dstack([photo(3), np.tile(np.array([0, 60, 128, 129, 200, 255], np.uint8),
                                        W * H // 6 + 1)[:W * H].reshape(H, W)])
    Image.fromarray(rgba, "RGBA").save(f"{folder}/rgba.png")
    Image.fromarray(photo(4)[:, :, 1], "L").save(f"{folder}/grey.png")
    # 16-bit: levels with detail between them; every 8th sample an exact level.
    rng = np.random.default_rng(5)
    deep = rng.integers(0, 65536, (H, W, 3)).astype(np.int64)
    deep[::8] = (deep[::8] // 257) * 257
    write16(f"{folder}/deep.png", deep)
    Image.fromarray((deep / 257).round().astype(np.uint8)).save(f"{folder}/deep-as-8-bit.png")


def pixels(path, mode=None):
    image = Image.open(path)
    return np.asarray(image.convert(mode) if mode else image)


def same(a, b):
    pa, pb = pixels(a), pixels(b)
    if pa.shape != pb.shape:
        sys.exit(f"{a} is {pa.shape}, {b} is {pb.shape}")
    differ = int((pa != pb).any(axis=-1).sum()) if pa.ndim == 3 else int((pa != pb).sum())
    if differ:
        sys.exit(f"{differ} pixels of {a} differ from {b}")


def distributions(stats_path):
    """The three stored distributions, unmasked (docs/statistics-file.md).
    Red comes from its copy: its own array holds the seed at one level."""
    data = open(stats_path, "rb").read()
    if len(data) != 4096:
        sys.exit(f"{stats_path} is {len(data)} bytes")
    stored = struct.unpack("<1024f", data)
    seed = int(stored[(621 * 7 + 5) % 1024])
    state = seed
    out = np.zeros((4, 256))
    for level in range(256):
        for array in range(4):
            while True:
                state = (state * 214013 + 2531011) % 2**32
                r = (state >> 16) & 0x7FFF
                if r:
                    break
            out[array, level] = stored[(621 * (256 * array + level) + 5) % 1024] / r + 1 / 256
    return out[[3, 1, 2]]


def counts(stats_path, image_path, mask_path=None):
    image = pixels(image_path, "RGB").reshape(-1, 3)
    if mask_path:
        image = image[pixels(mask_path, "L").reshape(-1) > 128]
    expected = np.array([np.bincount(image[:, p], minlength=256) / len(image) for p in range(3)])
    got = distributions(stats_path)
    worst = np.abs(got - expected).max()
    if worst > 1e-5:
        sys.exit(f"{stats_path} does not hold {image_path}'s distributions"
                 f"{' under ' + mask_path if mask_path else ''} (off by up to {worst:.6f})")


def same_counts(a, b):
    worst = np.abs(distributions(a) - distributions(b)).max()
    if worst > 1e-5:
        sys.exit(f"{a} and {b} hold different distributions (off by up to {worst:.6f})")


def blended(inp, out, applied, mask_path):
    i, o, a = (pixels(p, "RGB").astype(int) for p in (inp, out, applied))
    m = pixels(mask_path, "L")
    if (o[m == 0] != i[m == 0]).any():
        sys.exit(f"{out} changed pixels outside the selection")
    if (o[m == 255] != a[m == 255]).any():
        sys.exit(f"{out} is not the module's result where wholly selected")
    low, high = np.minimum(i, a) - 1, np.maximum(i, a) + 1
    between = (m > 0) & (m < 255)
    if ((o < low) | (o > high))[between].any():
        sys.exit(f"{out} lies outside the blend of image and result where partly selected")
    if between.any() and not (o[between] != i[between]).any():
        sys.exit(f"{out} left the partly selected pixels as they were")


def to_linear(v):
    v = v / 255.0
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def to_perceptual(l):
    return 255 * np.where(l <= 0.0031308, l * 12.92, 1.055 * l ** (1 / 2.4) - 0.055)


def grey(result_rgb, out_grey):
    rgb = pixels(result_rgb, "RGB").astype(float)
    g = pixels(out_grey)
    if g.ndim != 2:
        sys.exit(f"{out_grey} is not grey")
    lum = to_linear(rgb) @ np.array([0.2126, 0.7152, 0.0722])
    worst = np.abs(to_perceptual(lum) - g).max()
    if worst > 1.01:
        sys.exit(f"{out_grey} is not the luminance of {result_rgb} (off by up to {worst:.2f})")


def deep(in16, out16, in8, out8, tolerance):
    i16, o16 = read16(in16), read16(out16)
    i8, o8 = pixels(in8, "RGB").astype(int), pixels(out8, "RGB").astype(int)
    tables = np.zeros((3, 256))
    for p in range(3):
        known = np.zeros(256, bool)
        for level, result in zip(i8[:, :, p].ravel(), o8[:, :, p].ravel()):
            tables[p, level] = result
            known[level] = True
        x = i16[:, :, p] / 257
        low = np.floor(x).astype(int)
        high = np.minimum(low + 1, 255)
        usable = known[low] & known[high]
        want = (tables[p, low] + (tables[p, high] - tables[p, low]) * (x - low)) * 257
        worst = np.abs(o16[:, :, p] - want)[usable].max()
        if worst > float(tolerance):
            sys.exit(f"{out16} plane {p}: not the tables interpolated (off by up to {worst:.1f})")
    exact = (i16 % 257 == 0)
    if (o16[exact] != (o16[exact] // 257) * 257).any():
        sys.exit(f"{out16}: exact levels did not go to exact levels")
    if len(np.unique(o16[:, :, 0])) <= 256:
        sys.exit(f"{out16} kept no detail between levels")


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "raw16":
        print(read16(args[0]).ravel()[:8])
        return
    {"make": make, "same": same, "counts": counts, "same-counts": same_counts,
     "blended": blended, "grey": grey, "deep": deep}[command](*args)


main()
