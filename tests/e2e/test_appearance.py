"""The desktop's light or dark preference reaches the pages: the launcher's
and the service's dark colours follow it, also when it changes."""

import unittest

from support.appearance_portal import PREFER_DARK, PREFER_LIGHT, AppearancePortal
from support.harness import SandboxTestCase
from support.standin import ProbeAnswer
from support.waiting import wait_until

DARK = 'return matchMedia("(prefers-color-scheme: dark)").matches;'


class AppearanceTest(SandboxTestCase):
    def test_pages_follow_the_desktop_preference(self):
        portal = AppearancePortal(PREFER_DARK)
        self.addCleanup(portal.stop)
        standin = self.start_standin(ProbeAnswer())
        shell = self.start_shell()
        chat = standin.wait_for_chat_load(timeout=30)
        self.assertIsNotNone(chat, "the chat page did not load\n" + shell.log())
        self.assertTrue(wait_until(lambda: standin.run_script(chat["doc"], DARK), 5), "the page is not dark")
        portal.change(PREFER_LIGHT)
        self.assertTrue(wait_until(lambda: standin.run_script(chat["doc"], DARK) is False, 5),
                        "the page stayed dark")
        portal.change(PREFER_DARK)
        self.assertTrue(wait_until(lambda: standin.run_script(chat["doc"], DARK), 5), "the page stayed light")


if __name__ == "__main__":
    unittest.main()
