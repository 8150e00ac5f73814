#!/usr/bin/env python3
"""Draws demo house-ad creatives for screenshots and local play: a banner (960 x 150) and a
full-screen picture (1000 x 1500) of letter tiles on a gradient, written as PNG with the standard
library only.

    tools/house_ad_pictures.py OUT_FOLDER     writes banner.png and full.png there
"""
import struct
import sys
import zlib
from pathlib import Path


def png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
                     chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def in_rounded(x, y, left, top, size, radius):
    if not (left <= x < left + size and top <= y < top + size):
        return False
    cx = min(max(x, left + radius), left + size - radius)
    cy = min(max(y, top + radius), top + size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


PURPLE, ORANGE, CREAM, INK = (92, 54, 160), (245, 142, 66), (255, 246, 228), (70, 40, 120)


def banner(x, y):
    colour = mix(PURPLE, ORANGE, x / 959)
    # Five tiles across the middle, stepping up like a word being spelled.
    for i in range(5):
        left, top = 300 + i * 80, 40 - (i % 2) * 10
        if in_rounded(x, y, left, top, 70, 14):
            return CREAM if (x - left) > 6 and (y - top) > 6 else INK
    return colour


def full(x, y):
    colour = mix(PURPLE, ORANGE, y / 1499)
    if (x - 500) ** 2 + (y - 520) ** 2 <= 300 ** 2:
        colour = mix(colour, CREAM, 0.18)
    for row in range(3):
        for col in range(3):
            left, top = 275 + col * 155, 900 + row * 155
            if in_rounded(x, y, left, top, 140, 26):
                return CREAM if (x - left) > 10 and (y - top) > 10 else INK
    return colour


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    png(out / "banner.png", 960, 150, banner)
    png(out / "full.png", 1000, 1500, full)


if __name__ == "__main__":
    main()
