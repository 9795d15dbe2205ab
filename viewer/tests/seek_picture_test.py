#!/usr/bin/env python3
"""Drives the real viewer with the seek keys, the slider and Stop on a clip whose every second
has its own colour, and checks after each action that the picture on screen is the target's.

    seek_picture_test.py VIEWER WORK_DIR [ROUNDS] [DEADLINE_S]

The clip (made here with ffmpeg) lasts 6 s at 30 fps, so Up and Down move by one second, and its
only key frame is its first: every seek decodes from the start, and the sought picture comes
well after the seek. It opens paused. Each round presses, waiting after each key for the
picture: Up x3, Down x2, Up x3, Down x4; then clicks the slider at an earlier point and presses
Stop. A seek used to leave the old picture on screen now and then (backward seeks most of all),
so the sequence runs ROUNDS (3) times; each picture must show within DEADLINE_S (10) seconds.

The run has an X server of its own (Xvfb). Needs Xvfb, ffmpeg, libX11 and libXtst.
"""
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

# The tests run from the source tree: the shared module leaves no compiled copy there.
sys.dont_write_bytecode = True
from x_screen import Screen, load_xlib, open_display, start_server

FPS = 30
# One colour per second of the clip, far apart in RGB.
COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255), (0, 255, 255)]
# First start, empty settings: the window stands at 0,0 with 800 x 480 pixels. The middle of
# the video area (below the menu bar, above the control bar, away from the overlay) shows the
# picture's colour.
SAMPLE_AREA = (300, 150, 500, 300)
# The colour's distance (sum of channel differences) to count as that second's picture.
MATCH_DISTANCE = 150
# The control bar: 72 px along the bottom; Stop's centre lies 12 + 25 px from its left. The
# slider runs from the play button (12 + 50 + 12 + 50 px) to the loop button.
BAR_Y = 480 - 36
STOP_X = 37
SLIDER_X0, SLIDER_X1 = 124, 448


def make_clip(path):
    if os.path.isfile(path) and os.path.getsize(path) > 0:
        return
    inputs, labels = [], ""
    for i, (r, g, b) in enumerate(COLOURS):
        inputs += ["-f", "lavfi", "-i",
                   f"color=c=0x{r:02x}{g:02x}{b:02x}:size=1024x512:rate={FPS}:duration=1"]
        labels += f"[{i}:v]"
    tmp = path + ".tmp.mp4"
    subprocess.run(
        ["ffmpeg", "-nostdin", "-v", "error", "-y"] + inputs +
        ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=6",
         "-filter_complex", f"{labels}concat=n={len(COLOURS)}:v=1:a=0[v]",
         "-map", "[v]", "-map", f"{len(COLOURS)}:a", "-c:v", "libx264", "-pix_fmt", "yuv420p",
         "-preset", "veryfast", "-x264-params", "keyint=1000:min-keyint=1000:scenecut=0:bframes=2",
         "-c:a", "aac", "-ac", "2", tmp], check=True)
    os.replace(tmp, path)


class Input:
    """Keys and clicks through the X test extension."""

    def __init__(self):
        self.xlib = load_xlib()
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.xlib.XStringToKeysym.restype = ctypes.c_ulong
        self.xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = open_display(self.xlib, "seek_picture_test")

    def close(self):
        self.xlib.XCloseDisplay(self.display)

    def focus(self, title):
        """Gives the keyboard to the top-level window of that title; False when there is none.
        Without a window manager nobody else does, and a window that only has the pointer
        over it gets its keys, but Qt does not count it active and passes them on to nothing."""
        xlib = self.xlib
        xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                    ctypes.POINTER(ctypes.c_uint)]
        xlib.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                    ctypes.POINTER(ctypes.c_char_p)]
        xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_ulong]
        root_ret, parent_ret = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        root = xlib.XDefaultRootWindow(self.display)
        if not xlib.XQueryTree(self.display, root, ctypes.byref(root_ret),
                               ctypes.byref(parent_ret), ctypes.byref(children),
                               ctypes.byref(count)):
            return False
        found = None
        for i in range(count.value):
            name = ctypes.c_char_p()
            if xlib.XFetchName(self.display, children[i], ctypes.byref(name)) and name.value:
                if name.value.decode(errors="replace") == title:
                    found = children[i]
        if children:
            xlib.XFree(children)
        if found is None:
            return False
        revert_to_parent = 2
        xlib.XSetInputFocus(self.display, found, revert_to_parent, 0)
        xlib.XFlush(self.display)
        return True

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.xlib.XFlush(self.display)

    def key(self, name):
        code = self.xlib.XKeysymToKeycode(self.display, self.xlib.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.xlib.XFlush(self.display)

    def click(self, x, y):
        # A hover before the press, as with a real mouse.
        self.move(x, y)
        time.sleep(0.3)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xlib.XFlush(self.display)
        time.sleep(0.1)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.xlib.XFlush(self.display)


def mean_colour(screen, x0, y0, x1, y1):
    pixels = screen.pixels(x0, y0, x1, y1, 8)
    if not pixels:
        return (0, 0, 0)
    return tuple(sum(p[c] for p in pixels) // len(pixels) for c in range(3))


def second_shown(screen):
    """The second of the clip whose colour fills the video area, or None."""
    colour = mean_colour(screen, *SAMPLE_AREA)
    for second, reference in enumerate(COLOURS):
        if sum(abs(a - b) for a, b in zip(colour, reference)) <= MATCH_DISTANCE:
            return second
    return None


def wait_for_second(screen, second, deadline_s, proc):
    """True once the picture of `second` is on screen."""
    until = time.monotonic() + deadline_s
    while time.monotonic() < until and proc.poll() is None:
        if second_shown(screen) == second:
            return True
        time.sleep(0.05)
    return False


def slider_x(second):
    """Where on the slider the middle of a second of the 6 s clip lies."""
    return round(SLIDER_X0 + (SLIDER_X1 - SLIDER_X0) * (second + 0.5) / len(COLOURS))


def run_round(screen, keys, proc, deadline_s, shown):
    """Every action of one round, each checked; the first failure's text, or None."""
    at = shown
    for key in ["Up"] * 3 + ["Down"] * 2 + ["Up"] * 3 + ["Down"] * 4:
        at += 1 if key == "Up" else -1
        keys.move(400, 200)
        keys.key(key)
        if not wait_for_second(screen, at, deadline_s, proc):
            return f"{key} to second {at}: the screen shows second {second_shown(screen)}"
    # To second 4 with the keys, then a click on the slider back to second 1.
    for _ in range(4):
        at += 1
        keys.move(400, 200)
        keys.key("Up")
        if not wait_for_second(screen, at, deadline_s, proc):
            return f"Up to second {at}: the screen shows second {second_shown(screen)}"
    keys.click(slider_x(1), BAR_Y)
    if not wait_for_second(screen, 1, deadline_s, proc):
        return f"slider click at second 1: the screen shows second {second_shown(screen)}"
    keys.move(400, 200)
    keys.key("Up")
    keys.key("Up")
    if not wait_for_second(screen, 3, deadline_s, proc):
        return f"Up, Up to second 3: the screen shows second {second_shown(screen)}"
    keys.click(STOP_X, BAR_Y)
    if not wait_for_second(screen, 0, deadline_s, proc):
        return f"Stop: the screen shows second {second_shown(screen)}"
    return None


def main():
    if len(sys.argv) not in (3, 4, 5):
        raise SystemExit(__doc__)
    viewer, work = sys.argv[1], os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    deadline_s = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
    os.makedirs(work, exist_ok=True)
    clip = os.path.join(work, "seconds.mp4")
    make_clip(clip)

    server, display = start_server("seek_picture_test")
    os.environ["DISPLAY"] = display
    config = tempfile.mkdtemp(prefix="vek-seek-picture-")
    env = dict(os.environ, XDG_CONFIG_HOME=config, HOME=config,
               XDG_CACHE_HOME=os.environ.get("XDG_CACHE_HOME",
                                             os.path.expanduser("~/.cache")))
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    failure = None
    proc = None
    try:
        screen = Screen("seek_picture_test")
        keys = Input()
        with open(os.path.join(work, "viewer.log"), "w") as log:
            proc = subprocess.Popen([viewer, clip], env=env, stdout=log, stderr=log)
            # Opened paused on its first picture; a first start gets a longer wait.
            if not wait_for_second(screen, 0, 3 * deadline_s, proc):
                failure = f"the clip's first picture never showed ({second_shown(screen)})"
            elif not keys.focus("VekViewer"):
                failure = "no window named VekViewer"
            for i in range(rounds):
                if failure:
                    break
                failure = run_round(screen, keys, proc, deadline_s, 0)
                if failure:
                    failure = f"round {i + 1}: {failure}"
                else:
                    print(f"round {i + 1}: every picture followed its seek")
                    sys.stdout.flush()
            if proc.poll() is not None and not failure:
                failure = f"the viewer ended with {proc.returncode}"
        keys.close()
        screen.close()
    finally:
        if proc:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(config, ignore_errors=True)
    if failure:
        print(f"FAIL: {failure} (log: {os.path.join(work, 'viewer.log')})")
        return 1
    print(f"{rounds} rounds: every picture followed its seek")
    return 0


if __name__ == "__main__":
    sys.exit(main())
