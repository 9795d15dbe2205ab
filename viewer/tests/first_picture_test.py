#!/usr/bin/env python3
"""Starts the real viewer on a clip again and again while its X server is busy, and checks that
every start shows the clip's picture.

    first_picture_test.py VIEWER CLIP STARTS [DEADLINE_S [WATCH_S]]

A clip opens paused. The viewer's render thread waits on the X server for every frame it shows,
so a busy server can hold it for seconds between two frames while the player goes on decoding;
a paused clip must show its first picture whatever that timing (a start once stayed black for
as long as the clip stayed paused while a screenshot loop ran). Here a grab loop takes the whole
screen over and over for the whole run, as a screenshot or screen-sharing program does, and
once per start the server stops answering for STALL_S seconds, at a moment that moves through
the first seconds of the start from one start to the next. Each start must show the clip's
colours in the video area within DEADLINE_S (10) seconds of its launch, not counting the stall.
A start is watched for WATCH_S (DEADLINE_S + 20) seconds: a picture after DEADLINE_S came late,
none within WATCH_S never came, and the run stops there (every further start would wait as
long). Given the same value for both, only a picture that never comes fails: a loaded machine
may start the viewer slowly, which says nothing about the fault.

The run has an X server of its own (Xvfb, which picks a free display itself). Needs Xvfb,
ffmpeg and libX11.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The tests run from the source tree: the shared module leaves no compiled copy there.
sys.dont_write_bytecode = True
from x_screen import SCREEN, Screen, start_server

# First start, empty settings: the window stands at 0,0 with 800 x 480 pixels. The video area
# lies below the menu bar and above the 72-pixel control bar.
VIDEO_AREA = (50, 80, 750, 380)  # x0, y0, x1, y1
# A pixel counts as coloured when its channels spread this far; the demo clip's test pattern
# is mostly saturated colour, the black of a missing picture has none.
COLOURED_SPREAD = 60
COLOURED_SHARE = 0.3
# The server stops answering for this long once per start, beginning this long after the
# launch: the start-up, the first frame and the decoders filling all lie in these seconds.
STALL_S = 3.0
STALL_MOMENTS_S = (0.6, 1.2, 1.8, 2.4, 3.0, 3.6)


def coloured_share(screen, x0, y0, x1, y1):
    pixels = screen.pixels(x0, y0, x1, y1, 4)
    coloured = sum(1 for p in pixels if max(p) - min(p) > COLOURED_SPREAD)
    return coloured / len(pixels) if pixels else 0.0


# A start that misses its deadline is watched this much longer by default, to tell a late
# picture from a missing one in the report (it fails either way).
GRACE_S = 20.0


def one_start(viewer, clip, screen, server, stall_at, watch_s, log):
    """Seconds from the launch until the picture showed (the stall not counted), or None when
    none came within watch_s."""
    config = tempfile.mkdtemp(prefix="vek-first-picture-")
    # A home of its own (no cloud configuration: the update check asks nobody) that keeps the
    # QML and shader caches, as a real home does.
    env = dict(os.environ, XDG_CONFIG_HOME=config, HOME=config,
               XDG_CACHE_HOME=os.environ.get("XDG_CACHE_HOME",
                                             os.path.expanduser("~/.cache")))
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    launched = time.monotonic()
    proc = subprocess.Popen([viewer, clip], env=env, stdout=log, stderr=log)
    try:
        time.sleep(stall_at)
        server.send_signal(signal.SIGSTOP)
        try:
            time.sleep(STALL_S)
        finally:
            server.send_signal(signal.SIGCONT)
        while True:
            seconds = time.monotonic() - launched - STALL_S
            if proc.poll() is not None or seconds > watch_s:
                return None
            if coloured_share(screen, *VIDEO_AREA) > COLOURED_SHARE:
                return seconds
            time.sleep(0.1)
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        shutil.rmtree(config, ignore_errors=True)


def main():
    if len(sys.argv) not in (4, 5, 6):
        raise SystemExit(__doc__)
    viewer, clip, starts = sys.argv[1], os.path.abspath(sys.argv[2]), int(sys.argv[3])
    deadline_s = float(sys.argv[4]) if len(sys.argv) >= 5 else 10.0
    watch_s = float(sys.argv[5]) if len(sys.argv) == 6 else deadline_s + GRACE_S
    if watch_s < deadline_s:
        raise SystemExit("first_picture_test: WATCH_S is shorter than DEADLINE_S")
    if not os.path.isfile(clip):
        raise SystemExit(f"first_picture_test: no clip {clip}")

    server, display = start_server("first_picture_test")
    os.environ["DISPLAY"] = display
    grabber = None
    failures = 0
    try:
        screen = Screen("first_picture_test")
        grabber = subprocess.Popen(
            ["ffmpeg", "-v", "error", "-nostdin", "-f", "x11grab", "-framerate", "60",
             "-video_size", SCREEN, "-i", display, "-f", "null", "-"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with tempfile.TemporaryFile() as log:
            for i in range(starts):
                stall_at = STALL_MOMENTS_S[i % len(STALL_MOMENTS_S)]
                shown = one_start(viewer, clip, screen, server, stall_at, watch_s, log)
                what = f"start {i + 1} (server stalled {STALL_S:.0f} s at {stall_at:.1f} s)"
                if shown is None:
                    failures += 1
                    starts = i + 1
                    print(f"{what}: FAIL: no picture within {watch_s:.0f} s")
                    break
                elif shown > deadline_s:
                    failures += 1
                    print(f"{what}: FAIL: the picture came late, after {shown:.1f} s")
                else:
                    print(f"{what}: picture after {shown:.1f} s")
                sys.stdout.flush()
        if grabber.poll() is not None:
            print("FAIL: the grab loop ended early")
            failures += 1
        screen.close()
    finally:
        if grabber:
            grabber.terminate()
            grabber.wait()
        server.terminate()
        server.wait()
    print(f"{starts - failures} of {starts} starts showed the picture")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
