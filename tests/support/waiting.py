"""Polling with a deadline, instead of fixed sleeps."""

import time


def wait_until(condition, timeout, interval=0.05):
    """Calls condition until it returns something truthy; returns that, or the
    last (falsy) value once timeout seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def holds_for(condition, duration, interval=0.1):
    """True when condition stays truthy for the whole duration."""
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        if not condition():
            return False
        time.sleep(interval)
    return bool(condition())
