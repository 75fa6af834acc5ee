"""The launcher page in real WebKit (tamblin_page_host), against the local
stand-in service. Run through tests/support/sandbox.sh."""

import os
import time
import unittest

from support.harness import SandboxTestCase
from support.page_host import PageScriptError
from support.standin import ProbeAnswer
from support.waiting import holds_for, wait_until

from launcher_scripts import (CLICK_RETRY, CLICK_STATUS, LOOK_UNDER_REDUCED_MOTION, STATE,
                              WATCH_OFFLINE, WATCH_PROBLEMS, record_timers)
from launcher_texts import ENGLISH, FRENCH, GERMAN

MINIMUM_DISPLAY_MS = 850
PROBE_LIMIT_MS = 7000
# performance.now() is coarsened to about a millisecond.
CLOCK_SLACK_MS = 1


class LauncherTest(SandboxTestCase):

    def test_texts_follow_the_web_view_language(self):
        # One run per language walks opening -> offline -> ready -> chat.
        cases = [("de-AT", GERMAN), ("fr-BE", FRENCH), ("es", ENGLISH)]
        for lang, texts in cases:
            with self.subTest(lang=lang):
                standin = self.start_standin(ProbeAnswer(delay_ms=1500, status=500))
                host = None
                try:
                    host = self.start_page_host(lang=lang)
                    self.walk_through_texts(standin, host, lang, texts)
                finally:
                    if host:
                        host.close()
                    standin.stop()

    def walk_through_texts(self, standin, host, lang, texts):
        state = host.poll(STATE, timeout=20)
        self.assertTrue(state, "the launcher page did not appear")
        self.assertOpening(state, texts)
        self.assertEqual((state["retry"], state["statusButton"]), (texts["retry"], texts["status"]))
        self.assertEqual(state["lang"], "en", "the document's own language stays")

        self.assertOffline(self.wait_state(host, lambda s: s["offline"], 5), texts)

        standin.probe = ProbeAnswer(delay_ms=300)
        host.eval(CLICK_RETRY)
        self.assertTrue(self.wait_state(host, lambda s: s["status"] == texts["ready"], 3),
                        f"no ready text for {lang}")
        self.assertWorkspaceRequest(standin)

    def test_first_attempt_moves_on_to_the_workspace(self):
        standin, host, state = self.open_launcher(ProbeAnswer(delay_ms=100))
        self.assertOpening(state, ENGLISH)
        probe = standin.wait_for_request(lambda r: r.path.endswith(".png"), 5)
        self.assertProbeStamp(probe, time.time() * 1000)
        chat = self.assertWorkspaceRequest(standin)
        # However long the next web process takes to start, never before the minimum.
        self.assertGreater(chat.time - probe.time, (MINIMUM_DISPLAY_MS - 300) / 1000)
        report = self.chat_report(standin)
        self.assertEqual(report["href"], self.origin + "/chat?app=desktop")
        self.assertEqual(report["historyLength"], 1, "the launcher stayed in the history")

    def test_reachable_service_moves_on_after_minimum_display(self):
        # Timed on a second attempt, whose start the test can bracket: after
        # the click on "Try again", before the attempt's time-out is set.
        standin, host = self.offline_launcher()
        first_probe = self.probe_requests(standin)[0]
        standin.probe = ProbeAnswer(delay_ms=100)
        self.assertTrue(host.eval(record_timers(self.origin)))
        host.eval(CLICK_RETRY)
        self.assertTrue(self.wait_state(host, lambda s: s["status"] == ENGLISH["ready"], 2),
                        "no ready text between probe and navigation")

        probe = standin.wait_for_request(lambda r: r.path.endswith(".png") and r is not first_probe, 5)
        self.assertProbeStamp(probe, time.time() * 1000)
        self.assertWorkspaceRequest(standin)
        move = self.move_on_report(standin)
        earliest, latest = self.attempt_start(move)
        moved_at = move["fired"]["firedAt"]
        print(f"\nlauncher moved on {moved_at - latest:.1f} ms into the attempt "
              f"(minimum {MINIMUM_DISPLAY_MS}); probe answered at {move['probeEnd'] - latest:.0f} ms")
        self.assertGreaterEqual(moved_at - latest, MINIMUM_DISPLAY_MS - CLOCK_SLACK_MS)
        self.assertLess(moved_at - earliest, MINIMUM_DISPLAY_MS + 100)

        report = self.chat_report(standin)
        self.assertIsNotNone(report, "the chat page sent no report")
        self.assertEqual(report["historyLength"], 1, "the launcher stayed in the history")
        chat = standin.requests("/chat")[0]
        print(f"chat page requested {(chat.time - probe.time) * 1000:.0f} ms after the probe arrived")

    def test_unreachable_service_shows_offline_state(self):
        # Each failure in turn; "Try again" starts the next attempt.
        failures = [
            ("error status", ProbeAnswer(status=500)),
            ("not found", ProbeAnswer(status=404)),
            ("not an image", ProbeAnswer(kind="html")),
            ("connection dropped", ProbeAnswer(kind="close")),
        ]
        standin, host, _ = self.open_launcher(failures[0][1])
        for index, (name, answer) in enumerate(failures):
            with self.subTest(failure=name):
                standin.probe = answer
                started = time.monotonic()
                if index:
                    host.eval(CLICK_RETRY)
                state = self.wait_state(host, lambda s: s["offline"], 5)
                self.assertTrue(state, f"not offline after {name}")
                self.assertOffline(state, ENGLISH)
                self.assertLess(time.monotonic() - started, 3,
                                "offline should follow the failed probe, not the time-out")
        # One probe per attempt (the engine may resend one whose connection dropped).
        stamps = {r.value("desktop_probe") for r in self.probe_requests(standin)}
        self.assertEqual(len(stamps), len(failures))
        self.assertTrue(holds_for(lambda: not standin.requests("/chat"), 0.5))

    def test_no_answer_goes_offline_after_time_limit(self):
        standin, host = self.offline_launcher()
        standin.probe = ProbeAnswer(kind="hang")
        self.assertTrue(host.eval(record_timers(self.origin)))
        host.eval(CLICK_RETRY)
        self.assertTrue(host.eval(WATCH_OFFLINE))
        self.assertOpening(host.eval(STATE), ENGLISH)

        offline_at = host.poll("window.__offlineAt", timeout=PROBE_LIMIT_MS / 1000 + 3)
        self.assertTrue(offline_at, "never went offline without an answer")
        earliest, latest = self.attempt_start(
            host.eval("({ clickedAt: window.__clickedAt, timers: window.__timers })"))
        print(f"\noffline {offline_at - latest:.1f} ms into the attempt (limit {PROBE_LIMIT_MS})")
        self.assertGreaterEqual(offline_at - latest, PROBE_LIMIT_MS - CLOCK_SLACK_MS)
        self.assertLess(offline_at - earliest, PROBE_LIMIT_MS + 300)
        self.assertOffline(host.eval(STATE), ENGLISH)
        self.assertFalse(standin.requests("/chat"))

    def test_try_again_starts_a_new_probe(self):
        standin, host = self.offline_launcher()
        first = self.probe_requests(standin)[0]
        first_stamp = self.assertProbeStamp(first, time.time() * 1000)

        standin.probe = ProbeAnswer(kind="hang")
        time.sleep(0.005)  # the new stamp must differ even on a fast machine
        host.eval(CLICK_RETRY)
        self.assertOpening(host.eval(STATE), ENGLISH)
        second = standin.wait_for_request(lambda r: r.path.endswith(".png") and r is not first, 5)
        self.assertIsNotNone(second, "Try again sent no new probe")
        self.assertGreater(self.assertProbeStamp(second, time.time() * 1000), first_stamp)

    def test_view_status_opens_status_page_quietly(self):
        # Once through a shell that answers the command, once through one that
        # refuses it: either way the page stays as it is and says nothing.
        for record in (True, False):
            with self.subTest(commands="answered" if record else "refused"):
                standin, host = self.offline_launcher(record_commands=record)
                offline = host.eval(STATE)
                self.assertTrue(host.eval(WATCH_PROBLEMS))
                host.eval(CLICK_STATUS)
                if record:
                    found = host.wait_for_event(lambda e: e.get("event") == "command", 5)
                    self.assertIsNotNone(found, "View status invoked no command")
                    command = found[0]
                    self.assertEqual((command["name"], command["args"]),
                                     ("plugin:opener|open_url", {"url": self.status_page(), "with": None}))
                    self.assertEqual(command["url"], "shell://localhost/index.html")
                # Unhandled rejections are reported once the microtasks have run.
                self.assertTrue(holds_for(lambda: host.eval("window.__pageProblems") == [], 0.5),
                                host.eval("window.__pageProblems"))
                self.assertEqual(host.eval(STATE), offline, "View status changed the page")
                self.assertEqual(len(self.probe_requests(standin)), 1, "View status started an attempt")
                host.close()
                standin.stop()

    def test_reduced_motion_moves_on_at_once(self):
        standin, host, state = self.open_launcher(ProbeAnswer(delay_ms=1000), reduced_motion=True)
        self.assertTrue(host.eval(record_timers(self.origin)))
        self.assertEqual(host.eval(LOOK_UNDER_REDUCED_MOTION), {
            "markDuration": "0.001s", "markOpacity": "1", "markTransform": "none",
            "wordWidth": "the word's reveal", "barDuration": "0.001s", "barCount": "1"})

        self.assertWorkspaceRequest(standin)
        move = self.move_on_report(standin)
        after_answer_ms = move["fired"]["firedAt"] - move["probeEnd"]
        print(f"\nreduced motion: moved on {after_answer_ms:.1f} ms after the probe's answer")
        self.assertEqual(move["fired"]["delay"], 0)
        self.assertLess(after_answer_ms, 100)
        self.assertEqual(self.chat_report(standin)["historyLength"], 1)

    # Helpers

    def open_launcher(self, probe, **options):
        standin = self.start_standin(probe)
        host = self.start_page_host(**options)
        state = host.poll(STATE, timeout=20)
        self.assertTrue(state, "the launcher page did not appear")
        return standin, host, state

    def offline_launcher(self, **options):
        """A launcher whose first attempt failed at once."""
        standin, host, _ = self.open_launcher(ProbeAnswer(status=500), **options)
        self.assertTrue(self.wait_state(host, lambda s: s["offline"], 5), "first attempt did not fail")
        return standin, host

    def wait_state(self, host, predicate, timeout):
        """The launcher's state once predicate holds for it, else None."""
        def check():
            try:
                state = host.eval(STATE)
            except PageScriptError:
                return None  # between documents
            return state if state and predicate(state) else None
        return wait_until(check, timeout, interval=0.02)

    def attempt_start(self, times):
        """Page-clock bounds of a retried attempt's start: not before the
        click, not after the attempt's time-out was set. The attempt starts
        by reading the clock, the first read after the click: that read is
        the start itself (a busy engine can spend milliseconds between it and
        setting the time-out)."""
        timeout = [t for t in times["timers"] if t["delay"] == PROBE_LIMIT_MS][-1]
        reads = times.get("clockReads") or []
        if reads:
            return reads[0], reads[0]
        return times["clickedAt"], timeout["setAt"]

    def move_on_report(self, standin):
        """The report of the timer the launcher moved on from (the time-out
        timer, if it fires at all, has the probe limit as its delay)."""
        def moving_on(r):
            return r.get("label") == "launcher-timer" and r["fired"]["delay"] != PROBE_LIMIT_MS
        self.assertIsNotNone(standin.wait_for_report(moving_on, 5), "the launcher did not move on from a timer")
        # A timer that fires early is set again for the rest of the minimum:
        # the launcher moves on from the last one.
        time.sleep(0.2)
        return max((r for r in standin.reports() if moving_on(r)), key=lambda r: r["fired"]["firedAt"])

    def chat_report(self, standin, timeout=10):
        return standin.wait_for_report(
            lambda r: r.get("page") == "chat" and r.get("label") == "domcontentloaded", timeout)

    def status_page(self):
        return os.environ.get("TAMBLIN_STATUS_PAGE") or f"https://status.{self.domain}"

    def assertOffline(self, state, texts):
        self.assertTrue(state["offline"])
        self.assertEqual(state["status"], texts["offline"])
        self.assertEqual(state["actions"], "flex")
        self.assertEqual(state["progress"], "none")

    def assertOpening(self, state, texts):
        self.assertFalse(state["offline"])
        self.assertEqual(state["status"], texts["opening"])
        self.assertEqual(state["actions"], "none")
        self.assertEqual(state["progress"], "block")

    def assertWorkspaceRequest(self, standin):
        chat = standin.wait_for_request(lambda r: r.path == "/chat", timeout=10)
        self.assertIsNotNone(chat, "the launcher never moved on to /chat")
        self.assertEqual(chat.raw_query, "app=desktop")
        return chat


if __name__ == "__main__":
    unittest.main()
