"""The native menu's own commands reach the service page as page events."""

import subprocess
import unittest

from support.harness import SandboxTestCase
from support.standin import ProbeAnswer
from support.waiting import wait_until
from support.x11 import find_window


def press(window, *keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
    for key in keys:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=10)


class MenuTest(SandboxTestCase):
    def test_accelerators_raise_native_menu_events_on_the_chat_page(self):
        standin = self.start_standin(ProbeAnswer())
        shell = self.start_shell()
        loaded = standin.wait_for_report(lambda r: r.get("page") == "chat" and r.get("label") == "load", 30)
        self.assertIsNotNone(loaded, "the chat page did not load\n" + shell.log())
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=10)

        def menu_events():
            return [r["extra"] for r in standin.reports() if r.get("label") == "native-menu"]

        # Ctrl stands in for Command on this system.
        cases = [("ctrl+n", "new-chat"), ("ctrl+k", "search"), ("ctrl+comma", "settings"),
                 ("ctrl+backslash", "toggle-sidebar"), ("ctrl+0", "actual-size"),
                 ("ctrl+minus", "zoom-out")]
        for key, action in cases:
            with self.subTest(key=key):
                before = len(menu_events())
                press(window, key)
                events = wait_until(lambda: menu_events()[before:], 5)
                self.assertEqual(events, [{"detail": action, "bubbles": False, "cancelable": False}])

        before = len(menu_events())
        press(window, "ctrl+equal", "ctrl+equal", "ctrl+equal")
        self.assertTrue(wait_until(lambda: len(menu_events()) - before >= 3, 5))
        self.assertEqual([e["detail"] for e in menu_events()[before:]], ["zoom-in"] * 3)
        self.assertTrue(shell.running(), shell.log())

    def test_close_window_item_ends_the_application(self):
        shell = self.start_shell()
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=20)
        self.assertIsNotNone(window, shell.log())
        press(window, "ctrl+w")
        self.assertTrue(wait_until(lambda: not shell.running(), 10), "Close Window left the shell running")
        self.assertEqual(shell.process.returncode, 0, shell.log())


if __name__ == "__main__":
    unittest.main()
