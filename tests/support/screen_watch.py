"""Watches the X screen for a colour, cheaply: a few rows of pixels read
through Xlib (ctypes), polled from a thread. Used to time the moment a page
is really on screen, whatever program drew it."""

import ctypes
import ctypes.util
import threading
import time

_ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFF)
_Z_PIXMAP = 2


class XImage(ctypes.Structure):
    # Only the leading fields are read; the rest of the struct stays opaque.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def _xlib():
    lib = ctypes.CDLL(ctypes.util.find_library("X11"))
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XGetImage.restype = ctypes.POINTER(XImage)
    lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    lib.XFree.argtypes = [ctypes.c_void_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return lib


class ScreenWatch:
    """Counts, in rows of the screen, pixels of one colour; `first_seen` is
    the time.time() of the first poll that found at least `enough` of them."""

    def __init__(self, rgb, rows=(300, 500), width=1600, step=8, tolerance=2, enough=10, interval=0.02):
        self.rgb = rgb
        self.rows = rows
        self.width = width
        self.step = step  # every step-th pixel of a row: cheap enough to poll often
        self.tolerance = tolerance
        self.enough = enough
        self.interval = interval
        self.first_seen = None
        self._stop = threading.Event()
        self._thread = None
        self._x = _xlib()
        self._display = self._x.XOpenDisplay(None)
        if not self._display:
            raise RuntimeError("screen watch: cannot open the display")
        self._root = self._x.XDefaultRootWindow(self._display)

    def close(self):
        self.stop()
        self._x.XCloseDisplay(self._display)

    def count(self):
        """Pixels of the colour in the watched rows now."""
        found = 0
        for y in self.rows:
            image = self._x.XGetImage(self._display, self._root, 0, y, self.width, 1, _ALL_PLANES, _Z_PIXMAP)
            if not image:
                continue
            img = image.contents
            if img.bits_per_pixel == 32:
                row = ctypes.string_at(img.data, img.width * 4)
                # Little-endian BGRX on these displays.
                r0, g0, b0 = self.rgb
                t = self.tolerance
                for i in range(0, len(row), 4 * self.step):
                    if abs(row[i + 2] - r0) <= t and abs(row[i + 1] - g0) <= t and abs(row[i] - b0) <= t:
                        found += 1
            # What XDestroyImage (a macro) does for an image without extra data.
            self._x.XFree(img.data)
            self._x.XFree(image)
        return found

    def start(self):
        self.first_seen = None
        self._stop.clear()
        self._thread = threading.Thread(target=self._poll, name="screen-watch", daemon=True)
        self._thread.start()

    def stop(self):
        self._stop.set()
        if self._thread:
            self._thread.join()
            self._thread = None

    def wait(self, timeout):
        deadline = time.time() + timeout
        while self.first_seen is None and time.time() < deadline:
            time.sleep(0.02)
        return self.first_seen

    def _poll(self):
        while not self._stop.is_set():
            moment = time.time()
            if self.count() >= self.enough:
                self.first_seen = moment
                return
            time.sleep(self.interval)
