"""Key presses sent as the keyboard sends them, and the screen read back
fast enough to time what they paint, both on one Xlib connection (ctypes).

Keys go through XTest, so the X server delivers them to whichever window has
the keyboard, exactly as it does a real key's. The screen is read a band of
rows at a time: a few rows across the whole width cost well under a
millisecond, so a key's paint can be timed to about a millisecond."""

import ctypes
import ctypes.util
import time

from tests.support.screen_watch import XImage

_ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
_Z_PIXMAP = 2


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


@_ERROR_HANDLER
def _ignore_errors(display, event):
    # Xlib's default handler ends the process; a window that went away
    # between two requests is no reason to end a bench.
    return 0


def _libraries():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSetErrorHandler(_ignore_errors)
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    return x, xtst


def _channels(rgb):
    """The pixel's bytes as they lie in a 32-bit little-endian image (BGRX)."""
    r, g, b = rgb
    return bytes((b, g, r))


class Band:
    """Rows top..top+height-1 of the screen, across its whole width."""

    def __init__(self, top, height):
        self.top = top
        self.height = height

    def __repr__(self):
        return f"rows {self.top}..{self.top + self.height - 1}"


class ScreenKeys:
    def __init__(self):
        self._x, self._xtst = _libraries()
        self._display = self._x.XOpenDisplay(None)
        if not self._display:
            raise RuntimeError("screen keys: cannot open the display")
        self._root = self._x.XDefaultRootWindow(self._display)
        self.width = self._x.XDisplayWidth(self._display, 0)
        self.height = self._x.XDisplayHeight(self._display, 0)
        self._codes = {}

    def close(self):
        self._x.XCloseDisplay(self._display)

    # Keys

    def _code(self, name):
        if name not in self._codes:
            self._codes[name] = self._x.XKeysymToKeycode(self._display, self._x.XStringToKeysym(name.encode()))
        return self._codes[name]

    def press(self, *names):
        """Presses the keys in order and releases them in reverse, as one
        chord ("Control_L", "Alt_L", "space"); returns time.time() just
        before the request that carries the last key's press leaves."""
        for name in names[:-1]:
            self._xtst.XTestFakeKeyEvent(self._display, self._code(name), 1, 0)
        self._xtst.XTestFakeKeyEvent(self._display, self._code(names[-1]), 1, 0)
        sent = time.time()
        self._x.XFlush(self._display)
        for name in reversed(names):
            self._xtst.XTestFakeKeyEvent(self._display, self._code(name), 0, 0)
        self._x.XFlush(self._display)
        return sent

    # The screen

    def band_bytes(self, band):
        """The band's pixels, BGRX, row after row."""
        top = max(0, min(band.top, self.height - 1))
        height = max(1, min(band.height, self.height - top))
        image = self._x.XGetImage(self._display, self._root, 0, top, self.width, height, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            return b""
        img = image.contents
        data = ctypes.string_at(img.data, img.bytes_per_line * img.height) if img.bits_per_pixel == 32 else b""
        # What XDestroyImage (a macro) does for an image without extra data.
        self._x.XFree(img.data)
        self._x.XFree(image)
        return data

    def count(self, band, rgb):
        """Pixels of exactly this colour in the band."""
        return count_in(self.band_bytes(band), rgb)

    def find_rows(self, rgb, least=1):
        """A Band around every screen row holding at least `least` pixels of
        the colour, or None: a one-off scan of the whole screen, used to
        find where a program draws what is to be watched."""
        data = self.band_bytes(Band(0, self.height))
        stride = len(data) // self.height if data else 0
        rows = [y for y in range(self.height) if count_in(data[y * stride:(y + 1) * stride], rgb) >= least]
        if not rows:
            return None
        return Band(rows[0], rows[-1] - rows[0] + 1)


def count_in(data, rgb):
    """Pixels of the colour in BGRX bytes; tested at each pixel's own offset."""
    pattern = _channels(rgb)
    found, start = 0, 0
    while True:
        at = data.find(pattern, start)
        if at < 0:
            return found
        if at % 4 == 0:
            found += 1
            start = at + 4
        else:
            start = at + 1
