"""The real shell from start to the service's chat page, and what it shows
when the service cannot be reached."""

import subprocess
import time
import unittest

from support.harness import PROBE_PATH, SandboxTestCase
from support.screen_watch import ScreenWatch
from support.standin import ProbeAnswer
from support.waiting import holds_for, wait_until
from support.x11 import colour_share, find_window, screenshot, window_geometry

CANVAS = (0xF5, 0xF2, 0xEA)  # the launcher's light background
INK = (0x1B, 0x1B, 0x18)     # the word mark and the "Try again" button
# The chat page's background in these tests: a colour nothing else uses.
CHAT_RGB = (0x17, 0x72, 0x45)
CHAT_STYLE = "<style>html, body { background: #177245 !important; }</style>"


class StartupTest(SandboxTestCase):

    def test_opens_launcher_then_chat_page(self):
        standin = self.start_standin(ProbeAnswer())
        standin.chat_options = {"head_extra": CHAT_STYLE}
        chat_seen = ScreenWatch(CHAT_RGB)
        chat_seen.start()
        self.addCleanup(chat_seen.close)
        started = time.time()
        shell = self.start_shell()

        probe = standin.wait_for_request(lambda r: r.path == PROBE_PATH, 30)
        self.assertIsNotNone(probe, "the launcher sent no probe\n" + shell.log())
        attempt_started = self.assertProbeStamp(probe, probe.time * 1000, slack_ms=5000) / 1000
        chat = standin.wait_for_request(lambda r: r.path == "/chat", 15)
        self.assertIsNotNone(chat, "the chat page was never asked for\n" + shell.log())
        self.assertEqual(chat.raw_query, "app=desktop")

        report = standin.wait_for_report(
            lambda r: r.get("page") == "chat" and r.get("label") == "domcontentloaded", 10)
        self.assertIsNotNone(report, "the chat page sent no report")
        self.assertEqual(report["href"], self.origin + "/chat?app=desktop")
        self.assertEqual(report["historyLength"], 1, "the launcher stayed in the history")
        visible = chat_seen.wait(20)
        self.assertIsNotNone(visible, "the chat page never showed on screen\n" + shell.log())
        # The launcher keeps itself on screen for its minimum, counted from
        # the start of its attempt (the probe's stamp, taken as the attempt
        # starts), however early the chat was ready behind it. The probe
        # itself may reach the service well after that on a busy machine.
        self.assertGreater(visible - attempt_started, 0.8)
        print(f"\nexec -> probe {1000 * (probe.time - started):.0f} ms, "
              f"exec -> chat asked {1000 * (chat.time - started):.0f} ms, "
              f"exec -> chat parsed {1000 * (report['receivedAt'] - started):.0f} ms, "
              f"exec -> chat on screen {1000 * (visible - started):.0f} ms")

        # The service saw one request for the chat, and the chat's own
        # first-load work ran once.
        time.sleep(1)
        self.assertEqual(len(standin.requests("/chat")), 1)
        loads = [r for r in standin.reports() if r.get("page") == "chat" and r.get("label") == "domcontentloaded"]
        self.assertEqual(len(loads), 1, loads)

        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=10)
        self.assertIsNotNone(window)
        screenshot(self.artifact("chat.png"))
        self.assertTrue(shell.running(), shell.log())

    def test_chat_that_fails_while_the_launcher_shows_is_asked_for_again_when_it_moves_on(self):
        # The chat's first request, made while the launcher shows, gets a
        # broken answer; the launcher's own move then asks again, and the
        # chat comes, with the launcher out of the history. The broken answer
        # comes either before the launcher moves, or after its move had to
        # wait for that request.
        for case, delay in (("broken before the move", 0), ("broken after the move waited", 2.5)):
            with self.subTest(case=case):
                standin = self.start_standin(ProbeAnswer())
                shell = None
                try:
                    standin.chat_options = {"head_extra": CHAT_STYLE}
                    standin.broken_once.add("/chat")
                    if delay:
                        standin.page_delays["/chat"] = delay
                    chat_seen = ScreenWatch(CHAT_RGB)
                    chat_seen.start()
                    self.addCleanup(chat_seen.close)
                    shell = self.start_shell()
                    self.assertIsNotNone(chat_seen.wait(40), "the chat never showed\n" + shell.log())
                    chats = standin.requests("/chat")
                    self.assertEqual(len(chats), 2)
                    if delay:
                        self.assertGreater(chats[1].time - chats[0].time, delay - 0.2,
                                           "the second request did not wait for the first to fail")
                    report = standin.wait_for_report(
                        lambda r: r.get("page") == "chat" and r.get("label") == "domcontentloaded", 10)
                    self.assertIsNotNone(report, "the chat page sent no report")
                    self.assertEqual(report["href"], self.origin + "/chat?app=desktop")
                    self.assertEqual(report["historyLength"], 1, "the launcher stayed in the history")
                finally:
                    if shell:
                        shell.stop()
                    standin.stop()

    def test_offline_launcher_never_shows_the_chat_and_try_again_brings_it(self):
        # The probe fails although the chat page itself would answer: the
        # launcher's verdict holds, and nothing of the chat reaches the screen.
        standin = self.start_standin(ProbeAnswer(status=500))
        standin.chat_options = {"head_extra": CHAT_STYLE}
        chat_seen = ScreenWatch(CHAT_RGB)
        chat_seen.start()
        self.addCleanup(chat_seen.close)
        shell = self.start_shell()
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=20)
        self.assertIsNotNone(window, "no window\n" + shell.log())
        self.assertOfflineOnScreen(shell, window, "offline-before-try-again")
        self.assertTrue(holds_for(lambda: chat_seen.first_seen is None, 3), "the chat flashed while offline")

        standin.probe = ProbeAnswer()
        probes = len(self.probe_requests(standin))
        # "Try again" is the launcher's first control.
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], timeout=10, check=False)
        for key in ("Tab", "Return"):
            subprocess.run(["xdotool", "key", "--window", str(window), key], timeout=10, check=True)
        self.assertTrue(wait_until(lambda: len(self.probe_requests(standin)) > probes, 10),
                        "Try again sent no probe\n" + shell.log())
        self.assertIsNotNone(chat_seen.wait(20), "the chat never showed after Try again\n" + shell.log())
        self.assertEqual(len(standin.requests("/chat")), 1)

    def test_stays_on_launcher_when_unreachable(self):
        for case in ("no service", "error status"):
            with self.subTest(case=case):
                standin = None
                shell = None
                try:
                    if case == "error status":
                        standin = self.start_standin(ProbeAnswer(status=500))
                    shell = self.start_shell()
                    self.assertOfflineLauncher(shell, standin, case)
                finally:
                    if shell:
                        shell.stop()
                    if standin:
                        standin.stop()

    def test_workspace_that_fails_to_load_returns_to_the_offline_launcher(self):
        # The probe answers, but the chat page's request gets no answer: the
        # load fails before any service page was shown.
        standin = self.start_standin(ProbeAnswer())
        standin.broken_paths.add("/chat")
        shell = self.start_shell()
        self.assertIsNotNone(standin.wait_for_request(lambda r: r.path == "/chat", 30),
                             "the launcher did not move on\n" + shell.log())
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=20)
        self.assertIsNotNone(window, "no window\n" + shell.log())
        self.assertOfflineOnScreen(shell, window, "workspace-failed")
        # It waits for "Try again" instead of trying by itself.
        count = len(standin.requests("/chat")) + len(self.probe_requests(standin))
        self.assertTrue(holds_for(lambda: len(standin.requests("/chat")) + len(self.probe_requests(standin))
                                  == count, 2))

    def assertOfflineLauncher(self, shell, standin, case):
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=20)
        self.assertIsNotNone(window, "no window\n" + shell.log())
        if standin:
            self.assertIsNotNone(standin.wait_for_request(lambda r: r.path == PROBE_PATH, 30),
                                 "the launcher sent no probe")
        self.assertOfflineOnScreen(shell, window, case)
        # It stays there: the chat, even where it would load, does not come.
        time.sleep(1.5)
        self.assertOfflineOnScreen(shell, window, case + " later")
        self.assertTrue(shell.running(), shell.log())

    def assertOfflineOnScreen(self, shell, window, case):
        shot = self.artifact(case.replace(" ", "-") + ".png")

        def offline_on_screen():
            geometry = window_geometry(window)
            if not geometry or not screenshot(shot):
                return None
            x, y, width, height = geometry
            canvas = colour_share(shot, geometry, CANVAS)
            ink = colour_share(shot, geometry, INK) * width * height
            # Mostly canvas, plus the filled "Try again" button's many ink pixels.
            return (canvas, ink) if canvas > 0.9 and ink > 2500 else None

        seen = wait_until(offline_on_screen, 20, interval=0.5)
        self.assertTrue(seen, f"the offline launcher never showed; see {shot}\n" + shell.log())


if __name__ == "__main__":
    unittest.main()
