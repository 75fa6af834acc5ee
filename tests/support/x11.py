"""Looking at windows on the (virtual) display: find, measure, photograph."""

import re
import subprocess

from .waiting import wait_until


def _run(*args):
    result = subprocess.run(args, capture_output=True, text=True, timeout=15)
    return result.stdout if result.returncode == 0 else ""


def find_window(pid=None, name=None, timeout=15):
    """The id of a visible top-level window of the process (or with the
    title), or None. Polls until it appears."""
    def search():
        for query in ((["--pid", str(pid)] if pid else []), (["--name", name] if name else [])):
            if query:
                ids = _run("xdotool", "search", "--onlyvisible", *query).split()
                if ids:
                    return ids[-1]
        return None
    return wait_until(search, timeout, interval=0.1)


def window_geometry(window):
    """(x, y, width, height) of the window on the screen, or None."""
    out = _run("xdotool", "getwindowgeometry", str(window))
    position = re.search(r"Position:\s*(-?\d+),(-?\d+)", out)
    size = re.search(r"Geometry:\s*(\d+)x(\d+)", out)
    if not (position and size):
        return None
    return tuple(int(v) for v in position.groups() + size.groups())


def window_title(window):
    return _run("xdotool", "getwindowname", str(window)).strip()


def minimum_size(window):
    """The program-specified minimum size from WM_NORMAL_HINTS, or None."""
    out = _run("xprop", "-id", str(window), "WM_NORMAL_HINTS")
    match = re.search(r"program specified minimum size:\s*(\d+) by (\d+)", out)
    return (int(match.group(1)), int(match.group(2))) if match else None


def screenshot(path, window=None):
    """Saves the whole screen (or one window) as an image; True on success."""
    target = str(window) if window else "root"
    result = subprocess.run(["import", "-window", target, str(path)],
                            capture_output=True, timeout=30)
    return result.returncode == 0


def pixel(path, x, y):
    """(r, g, b) of one pixel of a saved image, in 8-bit channels."""
    out = _run("convert", str(path), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-")
    match = re.search(r"\((\d+),(\d+),(\d+)", out)
    return tuple(int(v) for v in match.groups()) if match else None


def colour_share(path, geometry, rgb, fuzz="4%"):
    """The share (0..1) of pixels inside geometry (x, y, w, h) that match rgb."""
    x, y, w, h = geometry
    colour = "#%02x%02x%02x" % rgb
    # Matching pixels become transparent; the mean of the inverted alpha
    # channel is then their share.
    out = _run("convert", str(path), "-crop", f"{w}x{h}+{x}+{y}", "+repage",
               "-alpha", "off", "-fuzz", fuzz, "-transparent", colour,
               "-alpha", "extract", "-negate", "-format", "%[fx:mean]", "info:")
    try:
        return float(out.strip())
    except ValueError:
        return 0.0



def window_exists(window):
    return subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True, timeout=10).returncode == 0


def press_until_gone(window, key, timeout=10):
    """Presses key on the window until the window has gone (a prompt that
    takes no answer for a moment after it appears, say); True once gone."""
    def gone():
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window), "key", "--clearmodifiers", key],
                       capture_output=True, timeout=10)
        return wait_until(lambda: not window_exists(window), 0.3, interval=0.1)
    return bool(wait_until(gone, timeout, interval=0))


def press(window, *keys):
    """Gives the window the keyboard, then presses each key."""
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
    for key in keys:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=10)


def type_text(window, text):
    """Gives the window the keyboard, then types text as a user would."""
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True, timeout=20)
