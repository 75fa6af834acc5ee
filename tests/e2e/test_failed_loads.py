"""A failed load of a service page leaves the user's page where it was: no
error page takes its place (or its rights), and the offline banner says why."""

import subprocess
import time
import unittest

from support.harness import SandboxTestCase
from support.standin import ProbeAnswer
from support.waiting import wait_until
from support.x11 import find_window

PAGE_STATE = """
var banner = document.getElementById("desktopNetworkBanner");
return { href: location.href, onLine: navigator.onLine, bridge: typeof window.__SHELL_INTERNALS__,
         banner: !!banner && banner.classList.contains("show"), title: document.title };
"""


def set_default_route(present):
    # The sandbox's only way "out"; without it the engine reports offline.
    subprocess.run(["ip", "route", "add" if present else "del", "default", "dev", "lo"],
                   capture_output=True, timeout=10)


class FailedLoadTest(SandboxTestCase):
    def test_reload_while_offline_keeps_the_chat_with_the_banner(self):
        standin = self.start_standin(ProbeAnswer())
        shell = self.start_shell()
        chat = standin.wait_for_chat_load(timeout=30)
        self.assertIsNotNone(chat, "the chat page did not load\n" + shell.log())
        doc = chat["doc"]

        self.addCleanup(set_default_route, True)
        set_default_route(False)
        self.assertTrue(wait_until(lambda: standin.run_script(doc, "return !navigator.onLine;"), 15),
                        "the page never learned it is offline")
        # The service goes away too, and the user reloads from the keyboard.
        standin.stop()
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=10)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+r"], check=True, timeout=10)
        time.sleep(3)  # the reload fails meanwhile

        # The same document answers once the service is back: nothing replaced it.
        again = self.start_standin(ProbeAnswer())
        state = again.run_script(doc, PAGE_STATE, timeout=15)
        self.assertEqual(state, {"href": self.origin + "/chat?app=desktop", "onLine": False, "bridge": "object",
                                 "banner": True, "title": "Tamblin"})
        self.assertEqual(again.requests("/chat"), [], "the reload was tried again behind the user's back")
        self.assertTrue(shell.running(), shell.log())


if __name__ == "__main__":
    unittest.main()
