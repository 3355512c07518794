#!/usr/bin/env python3
"""Draws the popups' drop shadow as a nine-patch for PopupShadow.qml, as a
C++ table of alpha values (the ShadowPatch item in shadow_item.cpp).

Two layers of black at 10 %, each a rectangle blurred with a Gaussian:
10 px down, 15 px blur radius (deviation 7.5), 3 px smaller on every side;
and 4 px down, 6 px blur radius (deviation 3), 4 px smaller on every side.

The panel is a PANEL x PANEL square at (LEFT, TOP) in the image. Its middle
rows and columns are flat, so a BorderImage with the borders of BORDERS
stretches the picture to any panel at least as large as the corners.

Two pictures: square corners, and corners rounded by ROUND px.

  gen_shadow.py OUT.cpp
"""
import math
import sys

PANEL = 80
LEFT, TOP, RIGHT, BOTTOM = 16, 4, 16, 24  # how far the shadow reaches out
BORDERS = (48, 44, 48, 48)  # left, top, right, bottom: shadow_item.cpp stretches by these
LAYERS = ((3, 10, 15, 7.5), (4, 4, 6, 3.0))  # inset, drop, radius, deviation
ALPHA = 0.1
SUPERSAMPLE = 4
ROUND = 8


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


def draw(corner):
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
    return w, h, [round(255 * v) for row in total for v in row]


def main():
    out = sys.argv[1]
    parts = ["// Drawn by tools/gen_shadow.py.", '#include "shadow_item.hpp"', "",
             "namespace velk::desktop::ui {", "namespace {"]
    for name, corner in (("square", 0), ("round", ROUND)):
        w, h, alpha = draw(corner)
        rows = [", ".join(str(v) for v in alpha[i:i + 24]) for i in range(0, len(alpha), 24)]
        parts.append(f"constexpr unsigned char {name}[{w * h}] = {{\n  " + ",\n  ".join(rows) + "};")
    parts += ["}  // namespace", "",
              "ShadowAlpha popup_shadow_alpha(bool round_corners) {",
              f"  return {{{w}, {h}, round_corners ? round : square}};",
              "}", "", "}  // namespace velk::desktop::ui", ""]
    with open(out, "w") as f:
        f.write("\n".join(parts))


if __name__ == "__main__":
    main()
