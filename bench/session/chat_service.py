"""The stand-in's side of the session bench: a chat page of our own at
/chat that runs a scripted day of use by itself, and the service it talks
to. Answers stream word by word; a conversation's history comes back whole
when the page switches to it; every image has an address of its own.

The page tells the bench how far it has come by POSTing /session/progress.
At a checkpoint the answer to that request is held until the bench has read
its figures (release()), so the work stops while they are read."""

import json
import math
import pathlib
import struct
import threading
import time
import zlib

from bench.session import answers
from tests.support.standin import Routed

HERE = pathlib.Path(__file__).resolve().parent
IMAGE_SIZE = (480, 270)
CACHE_SECONDS = 86400  # images and the script: cacheable, as a real service serves them


def chart_png(width, height):
    """A bar chart as an RGB PNG: an image the engines must decode and keep."""
    bars = [0.35, 0.6, 0.45, 0.8, 0.55, 0.7, 0.9, 0.4]
    bar_width = width // len(bars)
    rows = []
    for y in range(height):
        row = bytearray([0])
        level = 1 - y / height
        for i, bar in enumerate(bars):
            colour = (0x2b, 0x6c, 0xb0) if level <= bar else (0xf5, 0xf2, 0xea)
            edge = bytes((0xff, 0xff, 0xff))
            row += (bytes(colour) * (bar_width - 4)) + edge * 4
        row += bytes((0xf5, 0xf2, 0xea)) * (width - bar_width * len(bars))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def page_time(request):
    """The page's "at" (ms on its wall clock) in seconds, or None."""
    try:
        at = float(request.value("at") or "nan") / 1000
    except ValueError:
        return None
    return None if math.isnan(at) else at


class Plan:
    """What the page does: answers in all, spread over conversations that
    take turns every switch_every answers; a checkpoint every
    checkpoint_every answers; word_ms between the words of an answer."""

    def __init__(self, answers=300, conversations=8, switch_every=5, checkpoint_every=100, word_ms=5.0,
                 report_every=10, typing=False, focus_on_load=False):
        self.answers = answers
        self.conversations = conversations
        self.switch_every = switch_every
        self.checkpoint_every = checkpoint_every
        self.word_ms = word_ms
        self.report_every = report_every
        self.typing = typing              # a held "typing" stage after the answers, composer focused
        self.focus_on_load = focus_on_load  # the composer takes the focus as the page loads

    def for_page(self):
        return {"answers": self.answers, "conversations": self.conversations,
                "switchEvery": self.switch_every, "checkpointEvery": self.checkpoint_every,
                "reportEvery": self.report_every, "questions": answers.QUESTIONS,
                "typing": self.typing, "focusOnLoad": self.focus_on_load}


class ChatService:
    """Routes for a StandIn, and what the page has reported so far."""

    def __init__(self, plan):
        self.plan = plan
        self._image = chart_png(*IMAGE_SIZE)
        self._script = (HERE / "chat_page.js").read_text(encoding="utf-8")
        self._template = (HERE / "chat_page.html").read_text(encoding="utf-8")
        self._changed = threading.Condition()
        self._events = []          # reports of the page, in order: dicts with "answers", "stage"...
        self._released = set()     # checkpoints the bench has read
        self._closed = False

    def install(self, standin):
        standin.routes.update({
            "/chat": self._page,
            "/session/app.js": lambda request: Routed(200, "text/javascript", self._script, CACHE_SECONDS),
            "/session/answer": self._answer,
            "/session/history": self._history,
            "/session/image": lambda request: Routed(200, "image/png", self._image, CACHE_SECONDS),
            "/session/progress": self._progress,
            "/session/visibility": self._visibility,
            "/session/focus": self._focus,
            "/session/key": self._key,
        })

    # The bench's side

    def reset(self, plan=None):
        with self._changed:
            if plan is not None:
                self.plan = plan
            self._events.clear()
            self._released.clear()
            self._closed = False
            self._changed.notify_all()

    def close(self):
        """Lets every held request go (the program is about to end)."""
        with self._changed:
            self._closed = True
            self._changed.notify_all()

    def next_event(self, seen, timeout):
        """The page's report after the first `seen` ones, or None after timeout."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while len(self._events) <= seen:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return None
                self._changed.wait(remaining)
            return self._events[seen]

    def events(self):
        """Every report so far, in order."""
        with self._changed:
            return list(self._events)

    def release(self, event):
        with self._changed:
            self._released.add(event["id"])
            self._changed.notify_all()

    # The page's side

    def _record(self, event):
        with self._changed:
            event["id"] = len(self._events)
            event["receivedAt"] = time.time()
            self._events.append(event)
            self._changed.notify_all()
            return event["id"]

    def _page(self, request):
        plan = json.dumps(self.plan.for_page()).replace("</", "<\\/")
        return Routed(200, "text/html; charset=utf-8", self._template.replace("@PLAN@", plan))

    def _answer(self, request):
        conversation, number = int(request.value("c") or 0), int(request.value("n") or 0)
        pause = self.plan.word_ms / 1000

        def stream():
            for word in answers.words(answers.answer(conversation, number)):
                yield word
                if pause:
                    time.sleep(pause)
        return Routed(200, "text/plain; charset=utf-8", stream())

    def _history(self, request):
        conversation, upto = int(request.value("c") or 0), int(request.value("upto") or 0)
        turns = [{"q": answers.question(n), "a": answers.answer(conversation, n)} for n in range(upto)]
        return Routed(200, "application/json", json.dumps(turns))

    def _progress(self, request):
        try:
            event = json.loads(request.value("report") or "{}")
        except ValueError:
            return Routed(400, body="bad report")
        ident = self._record({"kind": "progress", **event})
        if event.get("held"):
            with self._changed:
                while ident not in self._released and not self._closed:
                    self._changed.wait()
        return Routed(204, None, b"")

    def _visibility(self, request):
        at = page_time(request)
        self._record({"kind": "visibility", "state": request.value("state"), "at": at})
        return Routed(204, None, b"")

    def _focus(self, request):
        return self._timed("focus", request)

    def _key(self, request):
        return self._timed("key", request)

    def _timed(self, kind, request):
        at = page_time(request)
        if at is None:
            return Routed(400, body="bad time")
        self._record({"kind": kind, "at": at})
        return Routed(204, None, b"")
