"""A program's top-level windows on the bench's display, through xdotool.
There is no window manager on the virtual display, so hiding a window does
here what a window manager does when it minimises one: it marks the window
hidden (_NET_WM_STATE_HIDDEN, which Chromium reads) and unmaps it (which
GTK reads as minimised when it did not ask for it)."""

import re
import subprocess


def _xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=15)
    return result.stdout if result.returncode == 0 else ""


def shown_windows(pid):
    """Ids of the process's mapped top-level windows."""
    return _xdotool("search", "--maxdepth", "1", "--onlyvisible", "--pid", str(pid)).split()


def geometry(window):
    """'WIDTHxHEIGHT' of a window, or '?'."""
    match = re.search(r"Geometry:\s*(\d+x\d+)", _xdotool("getwindowgeometry", window))
    return match.group(1) if match else "?"


def resize(windows, size):
    """Gives every window the size 'WIDTHxHEIGHT'."""
    width, height = size.split("x")
    for window in windows:
        _xdotool("windowsize", "--sync", window, width, height)


def hide(windows):
    for window in windows:
        subprocess.run(["xprop", "-id", window, "-f", "_NET_WM_STATE", "32a",
                        "-set", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"], capture_output=True, timeout=15)
        _xdotool("windowunmap", "--sync", window)


def focus(window):
    """Gives the window the keyboard, as clicking into it would."""
    _xdotool("windowfocus", "--sync", window)


def area(window):
    """Width times height of a window (0 when unknown): the main window of
    a program with several is the largest."""
    match = re.match(r"(\d+)x(\d+)", geometry(window))
    return int(match.group(1)) * int(match.group(2)) if match else 0
