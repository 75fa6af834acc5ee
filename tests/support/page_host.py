"""Client for tamblin_page_host, the small program that shows one page in the
shell's own web view for tests.

The host writes JSON lines: {"event":"ready"} once, then
{"event":"load","kind":"started"|"finished","url":...} per page load. It reads
{"id":N,"eval":"<script>"} lines and answers {"id":N,"ok":true,"value":...} or
{"id":N,"ok":false,"error":"..."}; {"id":N,"service_page":"<address>"} and
{"id":N,"menu_ids":true} ask for the shell's own rules the same way, and
{"id":N,"eval_in_bridge":"<script>"} evaluates in the command bridge's own
script world, which no page can reach. It ends when its input closes.
"""

import json
import subprocess
import threading
import time

from .processes import Program


class PageScriptError(Exception):
    """A script evaluated in the page threw, or could not be evaluated."""


class PageHost:
    def __init__(self, binary, log_path, url=None, lang=None, reduced_motion=False,
                 record_commands=False, menu=False, capture_context_menu=False, mock_devices=False, devices=False,
                 env=None, ready_timeout=20):
        argv = [binary]
        if url:
            argv += ["--url", url]
        if lang:
            argv += ["--lang", lang]
        if reduced_motion:
            argv.append("--reduced-motion")
        if record_commands:
            argv.append("--record-commands")
        if menu:
            argv.append("--menu")
        if capture_context_menu:
            argv.append("--capture-context-menu")
        if mock_devices:
            argv.append("--mock-devices")
        if devices:
            argv.append("--devices")
        self._lock = threading.Condition()
        self._events = []  # (event dict, epoch seconds when read)
        self._answers = {}
        self._next_id = 1
        self._closed = False
        self.program = Program(argv, log_path, env=env,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        if not self.wait_for_event(lambda e: e.get("event") == "ready", ready_timeout):
            log = self.program.log()
            self.close()
            raise RuntimeError(f"page host did not get ready; its output:\n{log}")

    # Events

    def events(self):
        with self._lock:
            return list(self._events)

    def wait_for_event(self, predicate, timeout, after=0):
        """The first (event, time) from index `after` on that satisfies
        predicate(event), or None after timeout."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for event, when in self._events[after:]:
                    if predicate(event):
                        return event, when
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self._closed:
                    return None
                self._lock.wait(remaining)

    def wait_for_load(self, url_prefix, kind="finished", timeout=15):
        return self.wait_for_event(
            lambda e: e.get("event") == "load" and e.get("kind") == kind
            and str(e.get("url", "")).startswith(url_prefix), timeout)

    # Scripts

    def eval(self, script, timeout=10):
        """The completion value of script in the page, as JSON turned Python."""
        return self._ask({"eval": script}, timeout, script[:80])

    def eval_in_bridge(self, script, timeout=10):
        """The same, in the command bridge's own script world."""
        return self._ask({"eval_in_bridge": script}, timeout, script[:80])

    def shell_says_service_page(self, address, timeout=10):
        """Whether the shell's own rule takes address for a service page."""
        return self._ask({"service_page": address}, timeout, address)

    def shell_menu_ids(self, timeout=10):
        """The ids of the shell's own menu items, from its menu table."""
        return self._ask({"menu_ids": True}, timeout, "menu ids")

    def tools(self, timeout=10):
        """The window's tools as they stand: whether the find bar shows, its
        text and count, and the type of the focused widget."""
        return self._ask({"tools": True}, timeout, "tools")

    def activate(self, action, timeout=10):
        """Activates an application action (a menu item's); its state after."""
        return self._ask({"activate": action}, timeout, action)

    def activate_together(self, actions, timeout=10):
        """Activates the actions one right after the other, as fast as a
        user's repeated key presses or faster: all are sent before the first
        answer is read, so the host runs them before the page answers any."""
        return self._ask_all([({"activate": action}, action) for action in actions], timeout)

    def _ask(self, request, timeout, what):
        return self._ask_all([(request, what)], timeout)[0]

    def _ask_all(self, requests, timeout):
        with self._lock:
            first = self._next_id
            self._next_id += len(requests)
        lines = "".join(json.dumps({"id": first + i, **request}) + "\n" for i, (request, _) in enumerate(requests))
        try:
            self.program.process.stdin.write(lines.encode("utf-8"))
            self.program.process.stdin.flush()
        except (BrokenPipeError, ValueError) as error:
            raise PageScriptError(f"page host is gone: {error}") from None
        deadline = time.monotonic() + timeout
        values = []
        for i, (_, what) in enumerate(requests):
            ident = first + i
            with self._lock:
                while ident not in self._answers:
                    remaining = deadline - time.monotonic()
                    if remaining <= 0 or self._closed:
                        raise PageScriptError(f"no answer within {timeout} s: {what}")
                    self._lock.wait(remaining)
                answer = self._answers.pop(ident)
            if not answer.get("ok"):
                raise PageScriptError(answer.get("error", "script failed"))
            values.append(answer.get("value"))
        return values

    def poll(self, script, timeout, interval=0.02, evaluate=None):
        """Evaluates script until its value is truthy; returns it, or the last
        value after timeout. Page scripts that fail count as falsy (the page
        may be between documents)."""
        evaluate = evaluate or self.eval
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = evaluate(script, timeout=max(1.0, deadline - time.monotonic()))
            except PageScriptError:
                value = None
            if value or time.monotonic() >= deadline:
                return value
            time.sleep(interval)

    def poll_in_bridge(self, script, timeout, interval=0.02):
        """poll() in the command bridge's own script world."""
        return self.poll(script, timeout, interval, evaluate=self.eval_in_bridge)

    # Life cycle

    def close(self, timeout=5):
        try:
            self.program.process.stdin.close()
        except (BrokenPipeError, OSError):
            pass
        try:
            self.program.process.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
        return self.program.stop()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read(self):
        stream = self.program.process.stdout
        for raw in stream:
            try:
                message = json.loads(raw)
            except ValueError:
                continue  # stray output is not ours to judge
            with self._lock:
                if isinstance(message, dict) and "id" in message and "event" not in message:
                    self._answers[message["id"]] = message
                else:
                    self._events.append((message, time.time()))
                self._lock.notify_all()
        with self._lock:
            self._closed = True
            self._lock.notify_all()
