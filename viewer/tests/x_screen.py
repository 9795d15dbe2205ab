"""An X server of the test's own and the pixels of its root window, for the tests that drive the
real viewer and judge what it shows (through libX11 by ctypes: no Python X bindings needed).

The tests run as scripts, so this module is found beside them whether they run from the source
tree or from the build tree's ctest.
"""
import ctypes
import ctypes.util
import os
import subprocess

SCREEN = "1280x1024"


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def load_xlib():
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    return xlib


def open_display(xlib, who):
    display = xlib.XOpenDisplay(None)
    if not display:
        raise SystemExit(f"{who}: cannot open the display")
    return display


class Screen:
    """Reads rectangles of the root window (24-bit colour, 32 bits per pixel)."""

    def __init__(self, who):
        self.who = who
        self.xlib = load_xlib()
        self.display = open_display(self.xlib, who)
        self.root = self.xlib.XDefaultRootWindow(self.display)

    def close(self):
        self.xlib.XCloseDisplay(self.display)

    def pixels(self, x0, y0, x1, y1, step):
        """The (r, g, b) of every `step`-th pixel of every `step`-th row of the rectangle; an
        empty list when the server gives no image."""
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = self.xlib.XGetImage(self.display, self.root, x0, y0, x1 - x0, y1 - y0,
                                    all_planes, z_pixmap)
        if not image:
            return []
        img = image.contents
        try:
            if img.bits_per_pixel != 32:
                raise SystemExit(f"{self.who}: needs a 32-bit screen")
            raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
            found = []
            for y in range(0, img.height, step):
                row = y * img.bytes_per_line
                for x in range(0, img.width, step):
                    i = row + 4 * x
                    found.append((raw[i + 2], raw[i + 1], raw[i]))
            return found
        finally:
            self.xlib.XFree(img.data)
            self.xlib.XFree(image)


def start_server(who):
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
        raise SystemExit(f"{who}: Xvfb did not start")
    return server, ":" + number
