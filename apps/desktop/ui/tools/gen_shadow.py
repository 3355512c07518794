#!/usr/bin/env python3
"""Draws the popups' drop shadows as nine-patches for PopupShadow.qml, as
C++ tables of alpha values (the ShadowPatch item in shadow_item.cpp).

Each shadow is two layers of black at 10 %, each a rectangle blurred with a
Gaussian of deviation half the blur radius:
- large: 10 px down, 15 px blur, 3 px smaller on every side; and 4 px down,
  6 px blur, 4 px smaller on every side;
- medium: 4 px down, 6 px blur, 1 px smaller on every side; and 2 px down,
  4 px blur, 2 px smaller on every side.

The panel is a square of the shape's panel size in the image, the shadow
reaching out from it by the shape's reach. Its middle rows and columns are
flat, so stretching the picture as a nine-patch by the shape's borders fits
it to any panel at least as large as the corners.

Each shape in two pictures: square corners, and corners rounded by ROUND px.

  gen_shadow.py OUT.cpp
"""
import math
import sys

# name: panel size, reach (left, top, right, bottom: how far the shadow
# reaches out of the panel), borders of the nine-patch (left, top, right,
# bottom, from the picture's edges) and layers (inset, drop, blur radius).
SHAPES = (
    ("large", 80, (16, 4, 16, 24), (48, 44, 48, 48), ((3, 10, 15), (4, 4, 6))),
    ("medium", 48, (8, 6, 8, 10), (24, 26, 24, 22), ((1, 4, 6), (2, 2, 4))),
)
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


def draw(panel, reach, layers, corner):
    left, top, right, bottom = reach
    w, h = left + panel + right, top + panel + bottom
    total = [[0.0] * w for _ in range(h)]
    for inset, drop, radius in layers:
        shape = coverage(w, h, left + inset, top + inset + drop, left + panel - inset,
                         top + panel - inset + drop, corner)
        layer = blur(shape, radius, radius / 2)
        for y in range(h):
            for x in range(w):
                a = ALPHA * layer[y][x]
                total[y][x] = a + total[y][x] * (1 - a)
    return w, h, [round(255 * v) for row in total for v in row]


def main():
    out = sys.argv[1]
    parts = ["// Drawn by tools/gen_shadow.py.", '#include "shadow_item.hpp"', "",
             "namespace velk::desktop::ui {", "namespace {"]
    picks = []
    for shape, panel, reach, borders, layers in SHAPES:
        tables = []
        for corner in (0, ROUND):
            name = f"{shape}_{'round' if corner else 'square'}"
            w, h, alpha = draw(panel, reach, layers, corner)
            rows = [", ".join(str(v) for v in alpha[i:i + 24]) for i in range(0, len(alpha), 24)]
            parts.append(f"constexpr unsigned char {name}[{w * h}] = {{\n  " + ",\n  ".join(rows) + "};")
            tables.append(name)
        fields = ", ".join(("{%d, %d, %d, %d}" % tuple(reach), "{%d, %d, %d, %d}" % tuple(borders)))
        picks.append(f"{{{w}, {h}, round_corners ? {tables[1]} : {tables[0]}, {fields}}}")
    parts += ["}  // namespace", "",
              "ShadowAlpha popup_shadow_alpha(bool round_corners, bool medium) {",
              f"  if (medium) return {picks[1]};",
              f"  return {picks[0]};",
              "}", "", "}  // namespace velk::desktop::ui", ""]
    with open(out, "w") as f:
        f.write("\n".join(parts))


if __name__ == "__main__":
    main()
