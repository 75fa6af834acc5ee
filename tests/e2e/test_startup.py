"""The real shell from start to the service's chat page, and what it shows
when the service cannot be reached."""

import time
import unittest

from support.harness import PROBE_PATH, SandboxTestCase
from support.standin import ProbeAnswer
from support.waiting import holds_for, wait_until
from support.x11 import colour_share, find_window, screenshot, window_geometry

CANVAS = (0xF5, 0xF2, 0xEA)  # the launcher's light background
INK = (0x1B, 0x1B, 0x18)     # the word mark and the "Try again" button


class StartupTest(SandboxTestCase):

    def test_opens_launcher_then_chat_page(self):
        standin = self.start_standin(ProbeAnswer())
        started = time.time()
        shell = self.start_shell()

        probe = standin.wait_for_request(lambda r: r.path == PROBE_PATH, 30)
        self.assertIsNotNone(probe, "the launcher sent no probe\n" + shell.log())
        self.assertProbeStamp(probe, probe.time * 1000, slack_ms=5000)
        chat = standin.wait_for_request(lambda r: r.path == "/chat", 15)
        self.assertIsNotNone(chat, "the launcher did not move on\n" + shell.log())
        self.assertEqual(chat.raw_query, "app=desktop")

        report = standin.wait_for_report(
            lambda r: r.get("page") == "chat" and r.get("label") == "domcontentloaded", 10)
        self.assertIsNotNone(report, "the chat page sent no report")
        self.assertEqual(report["href"], self.origin + "/chat?app=desktop")
        self.assertEqual(report["historyLength"], 1, "the launcher stayed in the history")
        # The launcher keeps itself on screen for a while, whatever the speed.
        self.assertGreater(chat.time - probe.time, 0.5)
        print(f"\nexec -> probe {1000 * (probe.time - started):.0f} ms, "
              f"probe -> chat request {1000 * (chat.time - probe.time):.0f} ms, "
              f"exec -> chat parsed {1000 * (report['receivedAt'] - started):.0f} ms")

        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=10)
        self.assertIsNotNone(window)
        screenshot(self.artifact("chat.png"))
        self.assertTrue(shell.running(), shell.log())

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
        if standin:
            self.assertTrue(holds_for(lambda: not standin.requests("/chat"), 1.5),
                            "moved on although the probe failed")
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
