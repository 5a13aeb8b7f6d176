#!/usr/bin/env python3
"""Draws the nine 16x16 friends-list icons and writes them as .ico files (32-bit BMP inside).

Run from the repository root: python3 scripts/make-icons.py. The results are committed under
icons/16x16/; the build copies them beside the executable and also compiles them in as the
fallback copies.
"""
import math
import os
import struct

SIZE = 16
OUT = os.path.join(os.path.dirname(__file__), "..", "icons", "16x16")


def blank():
    return [[(0, 0, 0, 0) for _ in range(SIZE)] for _ in range(SIZE)]


def put(img, x, y, c):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        img[y][x] = c


def disc(img, fill, edge, r=7.2):
    cx = cy = 7.5
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - cx, y - cy)
            if d <= r - 1:
                put(img, x, y, fill)
            elif d <= r:
                put(img, x, y, edge)


def line(img, pts, c):
    for x, y in pts:
        put(img, x, y, c)


DARK = (40, 30, 20, 255)
YELLOW = (255, 214, 40, 255)
ORANGE = (200, 140, 0, 255)


def eyes(img, c=DARK, y=5):
    line(img, [(5, y), (5, y + 1), (10, y), (10, y + 1)], c)


def smile(img):
    line(img, [(4, 9), (5, 10), (6, 11), (7, 11), (8, 11), (9, 11), (10, 10), (11, 9)], DARK)


def frown(img):
    line(img, [(4, 12), (5, 11), (6, 10), (7, 10), (8, 10), (9, 10), (10, 11), (11, 12)], DARK)


def flat(img, y=10):
    line(img, [(x, y) for x in range(5, 11)], DARK)


def face(fill=YELLOW, edge=ORANGE):
    img = blank()
    disc(img, fill, edge)
    return img


def offline():
    img = blank()
    disc(img, (170, 170, 170, 255), (100, 100, 100, 255))
    for k in range(4, 12):
        put(img, k, k, (90, 0, 0, 255))
        put(img, 15 - k, k, (90, 0, 0, 255))
    return img


def happy():
    img = face()
    eyes(img)
    smile(img)
    return img


def unknown():
    img = blank()
    disc(img, (120, 160, 220, 255), (40, 70, 140, 255))
    white = (255, 255, 255, 255)
    line(img, [(6, 4), (7, 3), (8, 3), (9, 4), (10, 5), (9, 6), (8, 7), (8, 8), (8, 9)], white)
    line(img, [(8, 11), (8, 12)], white)
    return img


def msgmode():
    img = blank()
    paper = (250, 250, 240, 255)
    rim = (60, 60, 120, 255)
    for y in range(3, 13):
        for x in range(1, 15):
            put(img, x, y, rim if y in (3, 12) or x in (1, 14) else paper)
    for k in range(0, 7):
        put(img, 1 + k, 3 + k, rim)
        put(img, 14 - k, 3 + k, rim)
    return img


def faded():
    img = face((240, 225, 170, 255), (180, 160, 110, 255))
    line(img, [(4, 6), (5, 6), (6, 6), (9, 6), (10, 6), (11, 6)], DARK)
    flat(img)
    return img


def sad():
    img = face((150, 190, 255, 255), (60, 90, 170, 255))
    eyes(img)
    frown(img)
    put(img, 4, 8, (40, 90, 255, 255))
    return img


def smoking():
    img = face()
    eyes(img)
    flat(img, 10)
    line(img, [(x, 10) for x in range(10, 16)], (255, 255, 255, 255))
    put(img, 15, 10, (230, 60, 0, 255))
    line(img, [(15, 8), (14, 7), (15, 6), (14, 5)], (150, 150, 150, 255))
    return img


def stoned():
    img = face((160, 220, 120, 255), (70, 140, 50, 255))
    red = (220, 30, 30, 255)
    line(img, [(4, 5), (5, 5), (6, 5), (9, 5), (10, 5), (11, 5)], DARK)
    line(img, [(5, 6), (10, 6)], red)
    smile(img)
    return img


def normal():
    img = face()
    eyes(img)
    flat(img)
    return img


def write_ico(path, img):
    # BMP inside an ICO: BITMAPINFOHEADER with double height, bottom-up BGRA rows, AND mask.
    xor = b"".join(bytes((b, g, r, a)) for row in reversed(img) for (r, g, b, a) in row)
    mask_row = 4  # 16 bits padded to 32
    and_mask = bytes(mask_row * SIZE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(and_mask),
                         0, 0, 0, 0)
    data = header + xor + and_mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(data), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + data)


ICONS = [
    ("offline.ico", offline),
    ("faceh.ico", happy),
    ("msgd.ico", unknown),
    ("msgmode.ico", msgmode),
    ("facetoasted.ico", faded),
    ("facesad.ico", sad),
    ("facesmoke.ico", smoking),
    ("facestoned.ico", stoned),
    ("facen.ico", normal),
]

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, draw in ICONS:
        write_ico(os.path.join(OUT, name), draw())
