#!/usr/bin/env python3
"""Starts the real viewer on a clip again and again while its X server is busy, and checks that
every start shows the clip's picture.

    first_picture_test.py VIEWER CLIP STARTS [DEADLINE_S]

A clip opens paused. The viewer's render thread waits on the X server for every frame it shows,
so a busy server can hold it for seconds between two frames while the player goes on decoding;
a paused clip must show its first picture whatever that timing (a start once stayed black for
minutes while a screenshot loop ran). Here a grab loop takes the whole screen over and over for
the whole run, as a screenshot or screen-sharing program does, and once per start the server
stops answering for STALL_S seconds, at a moment that moves through the first seconds of the
start from one start to the next. Each start must show the clip's colours in the video area
within DEADLINE_S (10) seconds of its launch, not counting the stall.

The run has an X server of its own (Xvfb, which picks a free display itself). Needs Xvfb,
ffmpeg and libX11.
"""
import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# First start, empty settings: the window stands at 0,0 with 800 x 480 pixels. The video area
# lies below the menu bar and above the 72-pixel control bar.
VIDEO_AREA = (50, 80, 750, 380)  # x0, y0, x1, y1
SCREEN = "1280x1024"
# A pixel counts as coloured when its channels spread this far; the demo clip's test pattern
# is mostly saturated colour, the black of a missing picture has none.
COLOURED_SPREAD = 60
COLOURED_SHARE = 0.3
# The server stops answering for this long once per start, beginning this long after the
# launch: the start-up, the first frame and the decoders filling all lie in these seconds.
STALL_S = 3.0
STALL_MOMENTS_S = (0.6, 1.2, 1.8, 2.4, 3.0, 3.6)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads rectangles of the root window (24-bit colour, 32 bits per pixel)."""

    def __init__(self):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XGetImage.restype = ctypes.POINTER(XImage)
        self.xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_ulong, ctypes.c_int]
        self.xlib.XFree.argtypes = [ctypes.c_void_p]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.xlib.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("first_picture_test: cannot open the display")
        self.root = self.xlib.XDefaultRootWindow(self.display)

    def close(self):
        self.xlib.XCloseDisplay(self.display)

    def coloured_share(self, x0, y0, x1, y1):
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = self.xlib.XGetImage(self.display, self.root, x0, y0, x1 - x0, y1 - y0,
                                    all_planes, z_pixmap)
        if not image:
            return 0.0
        img = image.contents
        try:
            if img.bits_per_pixel != 32:
                raise SystemExit("first_picture_test: needs a 32-bit screen")
            raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
            n = coloured = 0
            for y in range(0, img.height, 4):
                row = y * img.bytes_per_line
                for x in range(0, img.width, 4):
                    i = row + 4 * x
                    b, g, r = raw[i], raw[i + 1], raw[i + 2]
                    n += 1
                    if max(r, g, b) - min(r, g, b) > COLOURED_SPREAD:
                        coloured += 1
            return coloured / n
        finally:
            self.xlib.XFree(img.data)
            self.xlib.XFree(image)


def start_server():
    """Starts Xvfb on a display it picks itself; returns the process and the display name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN + "x24", "-noreset",
         "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        server.kill()
        raise SystemExit("first_picture_test: Xvfb did not start")
    return server, ":" + number


# A start that misses its deadline is watched this much longer, to tell a late picture from a
# missing one in the report (it fails either way).
GRACE_S = 20.0


def one_start(viewer, clip, screen, server, stall_at, deadline_s, log):
    """Seconds from the launch until the picture showed (the stall not counted), or None when
    none came within the deadline and the grace after it."""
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
            if proc.poll() is not None or seconds > deadline_s + GRACE_S:
                return None
            if screen.coloured_share(*VIDEO_AREA) > COLOURED_SHARE:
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
    if len(sys.argv) not in (4, 5):
        raise SystemExit(__doc__)
    viewer, clip, starts = sys.argv[1], os.path.abspath(sys.argv[2]), int(sys.argv[3])
    deadline_s = float(sys.argv[4]) if len(sys.argv) == 5 else 10.0
    if not os.path.isfile(clip):
        raise SystemExit(f"first_picture_test: no clip {clip}")

    server, display = start_server()
    os.environ["DISPLAY"] = display
    grabber = None
    failures = 0
    try:
        screen = Screen()
        grabber = subprocess.Popen(
            ["ffmpeg", "-v", "error", "-nostdin", "-f", "x11grab", "-framerate", "60",
             "-video_size", SCREEN, "-i", display, "-f", "null", "-"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with tempfile.TemporaryFile() as log:
            for i in range(starts):
                stall_at = STALL_MOMENTS_S[i % len(STALL_MOMENTS_S)]
                shown = one_start(viewer, clip, screen, server, stall_at, deadline_s, log)
                what = f"start {i + 1} (server stalled {STALL_S:.0f} s at {stall_at:.1f} s)"
                if shown is None:
                    failures += 1
                    print(f"{what}: FAIL: no picture, also {GRACE_S:.0f} s after the deadline")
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
