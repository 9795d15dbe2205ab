#!/usr/bin/env python3
"""Says whether the viewer's window has drawn its content yet.

    screen_drawn.py SCREEN.ppm    (binary PPM of the whole screen; exit 0: drawn, 1: not yet)

A window that is mapped but not drawn shows one colour (black under Xvfb) over its player area;
anything the viewer draws there (the start screen's descriptor and button, a picture, the control
bar) breaks that. The window stands at 0,0 with 800 x 480 pixels, its menu bar along the top.
"""
import sys
from collections import Counter

WINDOW_W, WINDOW_H, TOP = 800, 480, 40
# More than this share of the area off its commonest colour: something was drawn.
DRAWN_SHARE = 0.005


def main(path):
    with open(path, "rb") as f:
        parts = f.read().split(maxsplit=4)
    if parts[0] != b"P6" or int(parts[3]) != 255:
        raise SystemExit(f"{path}: not an 8-bit P6 image")
    width, raw = int(parts[1]), parts[4]
    colours = Counter()
    for y in range(TOP, WINDOW_H):
        row = raw[3 * y * width: 3 * (y * width + WINDOW_W)]
        colours.update(row[i:i + 3] for i in range(0, len(row), 3))
    total = sum(colours.values())
    commonest = colours.most_common(1)[0][1]
    return 0 if (total - commonest) / total > DRAWN_SHARE else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
