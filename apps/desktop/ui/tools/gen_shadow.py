#!/usr/bin/env python3
"""Draws the popups' drop shadow as a nine-patch PNG for PopupShadow.qml.

Two layers of black at 10 %, each a rectangle blurred with a Gaussian:
10 px down, 15 px blur radius (deviation 7.5), 3 px smaller on every side;
and 4 px down, 6 px blur radius (deviation 3), 4 px smaller on every side.

The panel is a PANEL x PANEL square at (LEFT, TOP) in the image. Its middle
rows and columns are flat, so a BorderImage with the borders of BORDERS
stretches the picture to any panel at least as large as the corners.

  gen_shadow.py OUT.png CORNER_RADIUS
"""
import math
import struct
import sys
import zlib

PANEL = 80
LEFT, TOP, RIGHT, BOTTOM = 16, 4, 16, 24  # how far the shadow reaches out
BORDERS = (48, 44, 48, 48)  # left, top, right, bottom, for the BorderImage
LAYERS = ((3, 10, 15, 7.5), (4, 4, 6, 3.0))  # inset, drop, radius, deviation
ALPHA = 0.1
SUPERSAMPLE = 4


def coverage(w, h, x0, y0, x1, y1, r):
    """Antialiased coverage of a rounded rectangle, one float per pixel."""
    out = [[0.0] * w for _ in range(h)]
    n = SUPERSAMPLE
    for y in range(h):
        for x in range(w):
            hit = 0
            for sy in range(n):
                py = y + (sy + 0.5) / n
                for sx in range(n):
                    px = x + (sx + 0.5) / n
                    if not (x0 <= px < x1 and y0 <= py < y1):
                        continue
                    cx = min(max(px, x0 + r), x1 - r)
                    cy = min(max(py, y0 + r), y1 - r)
                    if (px - cx) ** 2 + (py - cy) ** 2 <= r * r:
                        hit += 1
            out[y][x] = hit / (n * n)
    return out


def blur(img, radius, deviation):
    weights = [math.exp(-(i * i) / (2 * deviation * deviation)) for i in range(-radius, radius + 1)]
    total = sum(weights)
    weights = [v / total for v in weights]
    h, w = len(img), len(img[0])

    def along(rows, n):
        res = []
        for row in rows:
            res.append([sum(weights[k + radius] * row[i + k] for k in range(-radius, radius + 1)
                            if 0 <= i + k < n) for i in range(n)])
        return res

    rows = along(img, w)
    cols = along([list(c) for c in zip(*rows)], h)
    return [list(r) for r in zip(*cols)]


def png(path, w, h, alpha):
    raw = b"".join(b"\0" + bytes(v for a in row for v in (0, 0, 0, a)) for row in alpha)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out, corner = sys.argv[1], float(sys.argv[2])
    w, h = LEFT + PANEL + RIGHT, TOP + PANEL + BOTTOM
    total = [[0.0] * w for _ in range(h)]
    for inset, drop, radius, deviation in LAYERS:
        shape = coverage(w, h, LEFT + inset, TOP + inset + drop, LEFT + PANEL - inset,
                         TOP + PANEL - inset + drop, corner)
        layer = blur(shape, radius, deviation)
        for y in range(h):
            for x in range(w):
                a = ALPHA * layer[y][x]
                total[y][x] = a + total[y][x] * (1 - a)
    png(out, w, h, [[round(255 * v) for v in row] for row in total])


if __name__ == "__main__":
    main()
