"""Timing what a key press paints in the chat page's composer, on the
screen: the composer draws what is typed in a colour nothing else uses
(chat_page.html), so a key's paint is the moment more pixels of that colour
are on the screen than before the press.

The rows to watch are found once per window, by typing a character and
scanning the whole screen for it; after that only that band of rows is read,
about once a millisecond."""

import time

from bench.common.screen_keys import Band

TYPED_RGB = (0xA4, 0x13, 0x6B)    # the composer's text (chat_page.html)
MARK_RGB = (0x1F, 0x6F, 0xB2)     # the mark beside the composer: the window is on screen
KEY = "m"                          # three stems: many whole pixels in the bold font
ENOUGH = 4                         # pixels that make a glyph, not a stray antialiased edge
POLL_S = 0.001


def wait_for(keys, band, predicate, timeout, rgb=TYPED_RGB):
    """time.time() at the end of the first read of the band whose count of
    the colour satisfies the predicate, or None after timeout."""
    deadline = time.time() + timeout
    while True:
        count = keys.count(band, rgb)
        now = time.time()
        if predicate(count):
            return now
        if now > deadline:
            return None
        time.sleep(POLL_S)


def stable_count(keys, band, settle=0.05, timeout=2.0):
    """The band's count of the typed colour once it has held still for
    `settle` seconds (a paint may come in parts)."""
    deadline = time.time() + timeout
    last, since = keys.count(band, TYPED_RGB), time.time()
    while time.time() < deadline:
        time.sleep(0.005)
        now = keys.count(band, TYPED_RGB)
        if now != last:
            last, since = now, time.time()
        elif time.time() - since >= settle:
            break
    return last


def find_band(keys, timeout=10.0, margin=6):
    """Types one character into the focused composer and returns the band of
    rows where it shows (with a margin), or None."""
    keys.press(KEY)
    deadline = time.time() + timeout
    while time.time() < deadline:
        band = keys.find_rows(TYPED_RGB, least=2)
        if band:
            return Band(band.top - margin, band.height + 2 * margin)
        time.sleep(0.05)
    return None


def clear_composer(keys, band, timeout=3.0):
    """Selects everything in the focused composer and deletes it; true once
    nothing typed shows."""
    keys.press("Control_L", "a")
    keys.press("BackSpace")
    return wait_for(keys, band, lambda n: n < ENOUGH, timeout) is not None


def type_and_time(keys, band, presses, gap, clear_every=20, timeout=2.0):
    """Presses KEY `presses` times, `gap` seconds apart, into the focused
    composer; returns the ms from each press to its paint (None for a press
    whose paint did not come within `timeout`). The composer is emptied
    every `clear_every` presses, before its line runs out."""
    times = []
    for i in range(presses):
        if i % clear_every == 0:
            clear_composer(keys, band)
        before = stable_count(keys, band)
        sent = keys.press(KEY)
        painted = wait_for(keys, band, lambda n, b=before: n >= b + ENOUGH, timeout)
        times.append(None if painted is None else (painted - sent) * 1000)
        time.sleep(gap)
    clear_composer(keys, band)
    return times
