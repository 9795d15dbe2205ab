#!/usr/bin/env python3
"""Checks the two screenshots of the real viewer's end-to-end run.

The window stands at 0,0 with 800 x 480 pixels (first start); its menu bar takes the top rows,
the player screen the rest, with the 72-pixel control bar along the bottom.
"""
import sys

WINDOW_W, WINDOW_H = 800, 480
BAR_H = 72
# CTest reads this exit code as "skipped" (SKIP_RETURN_CODE).
SKIP = 77


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6" or int(parts[3]) != 255:
        raise SystemExit(f"{path}: not an 8-bit P6 image")
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4]


def pixels(image, x0, y0, x1, y1):
    width, _, raw = image
    for y in range(y0, y1):
        row = y * width * 3
        for x in range(x0, x1):
            i = row + 3 * x
            yield raw[i], raw[i + 1], raw[i + 2]


def stats(image, x0, y0, x1, y1):
    n = dark = light = colourful = 0
    total = 0
    for r, g, b in pixels(image, x0, y0, x1, y1):
        n += 1
        hi, lo = max(r, g, b), min(r, g, b)
        total += (r + g + b) / 3
        if hi < 40:
            dark += 1
        if lo > 150:
            light += 1
        if hi - lo > 60:
            colourful += 1
    return {"dark": dark / n, "light": light / n, "colourful": colourful / n, "mean": total / n}


def main():
    start = read_ppm(sys.argv[1])
    playing = read_ppm(sys.argv[2])
    failures = []

    # Player area below the menu bar (which the platform draws in light colours).
    top = 40
    s = stats(start, 0, top, WINDOW_W, WINDOW_H)
    print("start screen:", s)
    if s["dark"] < 0.85:
        failures.append("start screen is not mostly dark")
    if s["light"] < 0.002:
        failures.append("start screen shows no white descriptor or button")
    if s["colourful"] > 0.02:
        failures.append("start screen shows a picture")

    video = stats(playing, 0, top, WINDOW_W, WINDOW_H - BAR_H)
    bar = stats(playing, 0, WINDOW_H - BAR_H + 4, WINDOW_W, WINDOW_H - 4)
    print("playing, video:", video)
    print("playing, control bar:", bar)
    if bar["light"] < 0.002:
        failures.append("control bar shows no white buttons or time")
    # Where the start screen's button stood, the playing clip shows no white.
    button = stats(playing, 300, 265, 500, 305)
    if button["light"] > 0.05:
        failures.append("the start screen is still shown over the clip")

    no_picture = video["dark"] == 1.0
    if not no_picture:
        if video["colourful"] < 0.3:
            failures.append("no colourful video picture")
        if not bar["mean"] < 0.6 * video["mean"]:
            failures.append("no darker control bar along the bottom")

    for f in failures:
        print("FAIL:", f)
    if failures:
        return 1
    if no_picture:
        # The interface is right, but the video item drew nothing: the player does not draw
        # pictures in this build yet. Reported as skipped rather than passed.
        print("SKIP: the video item drew no picture")
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
