#!/usr/bin/python3
"""Photographs of 4000 x 3000 for the benchmarks, made from the two examples:
scaled, their planes swapped and weighted, some mirrored, a little noise;
JPEG at quality 92, photo-NNN.jpg. With SMALL, each also as a 640 x 480 PNG
there, small-NNN.png.
    make_photos.py EXAMPLES OUT COUNT [SMALL]
"""
import sys
from multiprocessing import Pool

import numpy as np
from PIL import Image

examples, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
small = sys.argv[4] if len(sys.argv) > 4 else None
bases = [np.asarray(Image.open(f"{examples}/{name}").convert("RGB")
                    .resize((4000, 3000), Image.LANCZOS), dtype=np.float32)
         for name in ("chelsea.png", "coffee.jpg")]
orders = [(0, 1, 2), (1, 2, 0), (2, 0, 1), (0, 2, 1), (2, 1, 0), (1, 0, 2)]


def make(i):
    rng = np.random.default_rng(i)
    img = bases[i % 2][..., orders[(i // 2) % 6]]
    img = img * rng.uniform(0.75, 1.25, 3) + rng.uniform(-20, 20, 3)
    if i % 4 >= 2:
        img = img[:, ::-1]
    img = img + rng.normal(0, 4, img.shape).astype(np.float32)
    photo = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8), "RGB")
    photo.save(f"{out}/photo-{i:03d}.jpg", quality=92)
    if small:
        photo.resize((640, 480), Image.LANCZOS).save(f"{small}/small-{i:03d}.png")


if __name__ == "__main__":
    with Pool(min(8, count)) as pool:
        pool.map(make, range(count))
