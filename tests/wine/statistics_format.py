#!/usr/bin/python3
"""Checks a statistics file that the module wrote against the format as
docs/statistics-file.md describes it, byte for byte, written here a second
time from the document alone:

    statistics_format.py IMAGE STATISTICS_FILE

The seed is taken from the file's seed slot; everything else follows from
the image's levels and the document's generator, placement and masking.
"""
import struct
import sys

import numpy as np
from PIL import Image

SLOTS = 1024
SEED_SLOT_LEVEL = 7


def slot(array, level):
    return (621 * (256 * array + level) + 5) % SLOTS


def draws(seed):
    state = seed
    while True:
        state = (state * 214013 + 2531011) % 2**32
        raw = (state >> 16) & 0x7FFF
        if raw != 0:
            yield raw


def f32(x):
    return float(np.float32(x))


def main():
    image = np.asarray(Image.open(sys.argv[1]).convert("RGB"))
    data = open(sys.argv[2], "rb").read()
    if len(data) != 4096:
        sys.exit(f"statistics file is {len(data)} bytes, not 4096")
    stored = struct.unpack("<1024f", data)

    seed_value = stored[slot(0, SEED_SLOT_LEVEL)]
    if seed_value != int(seed_value) or not 0 <= seed_value < 86400 * 37:
        sys.exit(f"seed slot holds {seed_value!r}, not a seed")
    seed = int(seed_value)
    if seed % 37 != 0:
        sys.exit(f"seed {seed} is not a multiple of 37")

    pixels = image.reshape(-1, 3)
    count = pixels.shape[0]
    arrays = []
    for plane in range(3):
        histogram = np.bincount(pixels[:, plane], minlength=256)
        arrays.append([f32(int(histogram[level]) / count) for level in range(256)])
    arrays.append(list(arrays[0]))  # the red copy

    expected = [0.0] * SLOTS
    generator = draws(seed)
    for level in range(256):
        for array in range(4):
            r = next(generator)
            expected[slot(array, level)] = f32((arrays[array][level] - 1 / 256) * r)
    expected[slot(0, SEED_SLOT_LEVEL)] = float(seed)
    expected_bytes = struct.pack("<1024f", *expected)

    if expected_bytes != data:
        differing = [n for n in range(SLOTS) if expected_bytes[4 * n:4 * n + 4] != data[4 * n:4 * n + 4]]
        sys.exit(f"{len(differing)} slots differ from the document, first {differing[:8]}")
    print(f"statistics file matches the format byte for byte (seed {seed})")


main()
