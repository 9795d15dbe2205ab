#!/usr/bin/env python3
"""Drives the real viewer with the seek keys, the frame-step keys, the slider and Stop on clips
whose every picture shows its own number, and checks after each action that the picture on
screen is the target's.

    seek_picture_test.py VIEWER WORK_DIR [ROUNDS] [DEADLINE_S]

The clips (made here with ffmpeg) last 6 s at 30 fps, so Up and Down move by 30 pictures and
Left and Right by one. One has three B-frames and a single key frame (every seek decodes from
the start of the clip, so the sought picture comes well after the seek, and pictures come out
of the decoder in another order than they go in); the other has no B-frames and a key frame a
second. Each opens paused. Each round presses, waiting after each key for the picture: Escape
(after which the keys once did nothing), Up x3, Down x2, Up x3, Down x4; Up x4, a click on the
slider at an earlier point, Escape, Up x2 and Stop; then the frame steps after a seek, Up x5,
Left x5, Right x3 (the first step back after a seek and the fifth once did nothing, and steps
forward then stuck); and the ends: Left at the first picture then Right, Right at the last then
Left. A seek used to leave the old picture on screen now and then (backward seeks most of all),
so the sequence runs ROUNDS (3) times on each clip; each picture must show within DEADLINE_S
(10) seconds.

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
SECONDS = 6
PICTURES = FPS * SECONDS
# Six colours far apart in RGB. A picture's number N is coded in three areas of the
# equirectangular picture: its upper half has the colour of its second (N // 30); of its lower
# half, the left side the colour of N % 6 and the right side that of (N % 30) // 6.
COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255), (0, 255, 255)]
# The clips: name and x264 settings.
CLIPS = [
    ("bf3_longgop.mp4", "keyint=1000:min-keyint=1000:scenecut=0:bframes=3"),
    ("gop30.mp4", "keyint=30:min-keyint=30:scenecut=0:bframes=0"),
]
# First start, empty settings: the window stands at 0,0 with 800 x 480 pixels; the view looks
# at the middle of the picture, its horizon at y 250 and the picture's middle at x 400. Areas
# of the screen (left, top, right, bottom) well inside each coded area, below the menu bar and
# above the control bar.
SECOND_AREA = (250, 60, 550, 180)
ONES_AREA = (100, 290, 350, 390)
SIXES_AREA = (450, 290, 700, 390)
# The colour's distance (sum of channel differences) to count as that colour.
MATCH_DISTANCE = 150
# The control bar: 72 px along the bottom; Stop's centre lies 12 + 25 px from its left. The
# slider runs from the play button (12 + 50 + 12 + 50 px) to the loop button.
BAR_Y = 480 - 36
STOP_X = 37
SLIDER_X0, SLIDER_X1 = 124, 448


def make_clip(path, x264_params):
    if os.path.isfile(path) and os.path.getsize(path) > 0:
        return
    # The colour index of the pixel's area, then the channel full where that colour has it.
    area = ("st(0,if(lt(Y,H/2),floor(N/30),"
            "if(lt(X,W/2),mod(N,6),floor(mod(N,30)/6))))")
    channel = {}
    for k, name in enumerate("rgb"):
        lit = "+".join(f"eq(ld(0),{i})" for i, rgb in enumerate(COLOURS) if rgb[k])
        channel[name] = f"{area};255*({lit})"
    tmp = path + ".tmp.mp4"
    subprocess.run(
        ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         f"nullsrc=s=256x128:r={FPS}:d={SECONDS},format=gbrp,"
         f"geq=r='{channel['r']}':g='{channel['g']}':b='{channel['b']}',format=yuv420p",
         "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={SECONDS}",
         "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast",
         "-x264-params", x264_params, "-c:a", "aac", "-ac", "2", tmp], check=True)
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


def colour_index(screen, area):
    colour = mean_colour(screen, *area)
    for index, reference in enumerate(COLOURS):
        if sum(abs(a - b) for a, b in zip(colour, reference)) <= MATCH_DISTANCE:
            return index
    return None


def picture_shown(screen):
    """The number of the clip's picture on screen, or None."""
    second = colour_index(screen, SECOND_AREA)
    ones = colour_index(screen, ONES_AREA)
    sixes = colour_index(screen, SIXES_AREA)
    if second is None or ones is None or sixes is None or sixes > 4:
        return None
    return FPS * second + 6 * sixes + ones


def wait_for(screen, wanted, deadline_s, proc):
    """The picture on screen once `wanted(picture)` holds, or None at the deadline."""
    until = time.monotonic() + deadline_s
    while time.monotonic() < until and proc.poll() is None:
        shown = picture_shown(screen)
        if shown is not None and wanted(shown):
            return shown
        time.sleep(0.05)
    return None


def slider_x(second):
    """Where on the slider the middle of a second of the clip lies."""
    return round(SLIDER_X0 + (SLIDER_X1 - SLIDER_X0) * (second + 0.5) / SECONDS)


def run_round(screen, keys, proc, deadline_s):
    """Every action of one round, each checked; the first failure's text, or None."""
    at = 0

    def press(key, expected, what=None):
        keys.move(700, 100)
        keys.key(key)
        if wait_for(screen, lambda shown: shown == expected, deadline_s, proc) is None:
            return (f"{what or key} to picture {expected}: the screen shows picture "
                    f"{picture_shown(screen)}")
        return None

    # Escape, pressed by habit to leave a dialog or full screen, must cost none of the keys after
    # it: it once left every playback key dead until the viewer was started again.
    keys.key("Escape")
    seek_keys = ["Up"] * 3 + ["Down"] * 2 + ["Up"] * 3 + ["Down"] * 4 + ["Up"] * 4
    for key in seek_keys:
        at += FPS if key == "Up" else -FPS
        failure = press(key, at)
        if failure:
            return failure
    # A click on the slider back to second 1 lands on a picture of that second.
    keys.click(slider_x(1), BAR_Y)
    shown = wait_for(screen, lambda shown: shown // FPS == 1, deadline_s, proc)
    if shown is None:
        return f"slider click at second 1: the screen shows picture {picture_shown(screen)}"
    at = shown
    keys.key("Escape")
    for _ in range(2):
        at += FPS
        failure = press("Up", at)
        if failure:
            return failure
    keys.click(STOP_X, BAR_Y)
    if wait_for(screen, lambda shown: shown == 0, deadline_s, proc) is None:
        return f"Stop: the screen shows picture {picture_shown(screen)}"
    # Frame steps after a seek, back and forth.
    at = 0
    steps = [("Up", FPS)] * 5 + [("Left", -1)] * 5 + [("Right", 1)] * 3
    for key, move in steps:
        at += move
        failure = press(key, at)
        if failure:
            return failure
    # The ends: a step beyond one leaves the picture, and the step back from there works.
    for key in ["Down"] * 5:
        at = max(0, at - FPS)
        failure = press(key, at)
        if failure:
            return failure
    keys.key("Left")  # at the first picture: stays
    failure = press("Right", 1, "Left at the first picture, then Right")
    if failure:
        return failure
    at = 1
    for _ in range(6):
        at = min(PICTURES - 1, at + FPS)
        failure = press("Up", at)
        if failure:
            return failure
    keys.key("Right")  # at the last picture: stays
    failure = press("Left", PICTURES - 2, "Right at the last picture, then Left")
    if failure:
        return failure
    keys.click(STOP_X, BAR_Y)
    if wait_for(screen, lambda shown: shown == 0, deadline_s, proc) is None:
        return f"Stop at the end: the screen shows picture {picture_shown(screen)}"
    return None


def run_clip(clip, viewer, env, screen, keys, rounds, deadline_s, log):
    """The rounds on one clip in a viewer of its own; the first failure's text, or None."""
    failure = None
    proc = subprocess.Popen([viewer, clip], env=env, stdout=log, stderr=log)
    try:
        # Opened paused on its first picture; a first start gets a longer wait.
        if wait_for(screen, lambda shown: shown == 0, 3 * deadline_s, proc) is None:
            failure = f"the clip's first picture never showed ({picture_shown(screen)})"
        elif not keys.focus("VekViewer"):
            failure = "no window named VekViewer"
        for i in range(rounds):
            if failure:
                break
            failure = run_round(screen, keys, proc, deadline_s)
            if failure:
                failure = f"round {i + 1}: {failure}"
            else:
                print(f"{os.path.basename(clip)}, round {i + 1}: every picture followed its "
                      "seek or step")
                sys.stdout.flush()
        if proc.poll() is not None and not failure:
            failure = f"the viewer ended with {proc.returncode}"
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return failure


def main():
    if len(sys.argv) not in (3, 4, 5):
        raise SystemExit(__doc__)
    viewer, work = sys.argv[1], os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    deadline_s = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
    os.makedirs(work, exist_ok=True)
    clips = []
    for name, x264_params in CLIPS:
        clips.append(os.path.join(work, name))
        make_clip(clips[-1], x264_params)

    server, display = start_server("seek_picture_test")
    os.environ["DISPLAY"] = display
    config = tempfile.mkdtemp(prefix="vek-seek-picture-")
    env = dict(os.environ, XDG_CONFIG_HOME=config, HOME=config,
               XDG_CACHE_HOME=os.environ.get("XDG_CACHE_HOME",
                                             os.path.expanduser("~/.cache")))
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    failure = None
    try:
        screen = Screen("seek_picture_test")
        keys = Input()
        with open(os.path.join(work, "viewer.log"), "w") as log:
            for clip in clips:
                failure = run_clip(clip, viewer, env, screen, keys, rounds, deadline_s, log)
                if failure:
                    failure = f"{os.path.basename(clip)}: {failure}"
                    break
        keys.close()
        screen.close()
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(config, ignore_errors=True)
    if failure:
        print(f"FAIL: {failure} (log: {os.path.join(work, 'viewer.log')})")
        return 1
    print(f"{rounds} rounds on each clip: every picture followed its seek or step")
    return 0


if __name__ == "__main__":
    sys.exit(main())
