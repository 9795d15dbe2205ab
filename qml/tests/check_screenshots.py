#!/usr/bin/env python3
"""Checks the screenshots of the real viewer's end-to-end run.

    check_screenshots.py START START_LATER PLAYING PLAYING_LATER   (binary PPM files)


The window stands at 0,0 with 800 x 480 pixels (first start); its menu bar takes the top rows,
the player screen the rest, with the 72-pixel control bar along the bottom. A video area without
a picture fails: this run is the proof that the window shows the clip.
"""
import sys

WINDOW_W, WINDOW_H = 800, 480
BAR_H = 72
# Button centres in the bar: stop 12 px from the left edge, play/pause 12 px right of it, each
# 50 px wide, vertically centred in the bar.
BAR_MIDDLE_Y = WINDOW_H - BAR_H // 2
STOP_X = 12 + 25
PLAY_X = 12 + 50 + 12 + 25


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


def changed(a, b, x0, y0, x1, y1):
    """Fraction of pixels that differ between two images in a rectangle."""
    n = diff = 0
    for p, q in zip(pixels(a, x0, y0, x1, y1), pixels(b, x0, y0, x1, y1)):
        n += 1
        if max(abs(p[i] - q[i]) for i in range(3)) > 30:
            diff += 1
    return diff / n


def main():
    start, start_later, playing, playing_later = (read_ppm(p) for p in sys.argv[1:5])
    failures = []

    # Player area below the menu bar (which the platform draws in light colours).
    top = 40
    s = stats(start, 0, top, WINDOW_W, WINDOW_H)
    print("start screen:", s)
    if s["dark"] < 0.85:
        failures.append("start screen is not mostly dark")
    # The descriptor (290 x 30 above the middle) and the "OPEN FILE" button below it.
    descriptor = stats(start, 250, 180, 550, 210)
    button = stats(start, 300, 265, 500, 305)
    print("start screen, descriptor:", descriptor, "button:", button)
    if descriptor["light"] < 0.01:
        failures.append("start screen shows no descriptor")
    if button["light"] < 0.01:
        failures.append("start screen shows no OPEN FILE button")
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

    # Playing: the slider's handle and the elapsed time move on in the bar; on the start
    # screen nothing moves.
    bar_rect = (0, WINDOW_H - BAR_H, WINDOW_W, WINDOW_H)
    moving = changed(playing, playing_later, *bar_rect)
    still = changed(start, start_later, 0, 0, WINDOW_W, WINDOW_H)
    print("control bar changed while playing: %.4f, start screen changed: %.4f" % (moving, still))
    if moving < 0.001:
        failures.append("the position does not move on: the clip is not playing")
    if still > 0.001:
        failures.append("the start screen changes by itself")

    if video["dark"] > 0.99:
        failures.append("the video area is dark: the video item drew no picture")
    if video["colourful"] < 0.3:
        failures.append("no colourful video picture")
    if not bar["mean"] < 0.6 * video["mean"]:
        failures.append("no darker control bar along the bottom")

    # The bar's pictures are white line drawings on a transparent ground: the stop square is an
    # outline with no ring around it; play and pause sit inside a ring.
    y = BAR_MIDDLE_Y
    stop_inside = stats(playing, STOP_X - 3, y - 3, STOP_X + 4, y + 4)
    stop_edge = stats(playing, STOP_X - 10, y - 5, STOP_X - 6, y + 6)
    stop_ring = stats(playing, STOP_X - 3, y - 25, STOP_X + 4, y - 21)
    play_ring = stats(playing, PLAY_X - 3, y - 25, PLAY_X + 4, y - 21)
    print("stop inside:", stop_inside, "stop edge:", stop_edge)
    print("stop ring:", stop_ring, "play ring:", play_ring)
    if stop_inside["light"] > 0:
        failures.append("the stop square is filled, not an outline")
    if stop_edge["light"] < 0.1:
        failures.append("the stop square has no outline")
    if stop_ring["light"] > 0:
        failures.append("the stop picture has a ring")
    if play_ring["light"] == 0:
        failures.append("the play/pause picture has no ring")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
