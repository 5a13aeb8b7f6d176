#!/usr/bin/env python3
"""Draws the program's own icon (the happy face of the friends list, smooth) as PNG files at the
sizes desktop themes ask for.

Run from the repository root: python3 scripts/make-app-icon.py. The results are committed under
icons/app/; the build installs them into the hicolor icon theme.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "icons", "app")
SIZES = (16, 24, 32, 48, 64, 128, 256)
SUPER = 4  # samples per pixel along each axis

YELLOW = (255, 214, 40)
ORANGE = (200, 140, 0)
DARK = (40, 30, 20)


def shade(x, y):
    """The colour at (x, y) in a unit square, or None outside the face."""
    cx = cy = 0.5
    d = math.hypot(x - cx, y - cy)
    if d > 0.47:
        return None
    if d > 0.43:
        return ORANGE
    # Eyes: upright ellipses.
    for ex in (0.36, 0.64):
        if ((x - ex) / 0.045) ** 2 + ((y - 0.38) / 0.075) ** 2 <= 1:
            return DARK
    # Smile: a band of a circle below the eyes.
    r = math.hypot(x - 0.5, y - 0.45)
    if y > 0.55 and 0.22 <= r <= 0.27:
        return DARK
    return YELLOW


def render(size):
    rows = []
    n = SUPER * SUPER
    for py in range(size):
        row = bytearray([0])  # filter: none
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SUPER):
                for sx in range(SUPER):
                    c = shade((px + (sx + 0.5) / SUPER) / size, (py + (sy + 0.5) / SUPER) / size)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            if acc[3]:
                row += bytes([acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3],
                              255 * acc[3] // n])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, data):
    def chunk(kind, body):
        crc = zlib.crc32(kind + body) & 0xFFFFFFFF
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(OUT, "%d.png" % size), "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
