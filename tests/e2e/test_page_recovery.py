"""A page whose web process dies or hangs: the window puts it right or says
so in its own widgets, and never sits on a frozen frame. The process is
ended from outside by its pid, as the out-of-memory killer or a crash would
end it; a busy loop in the page stands for a hang."""

import os
import re
import signal
import subprocess
import time
import unittest

from support import standin_pages
from support.harness import SandboxTestCase
from support.processes import web_processes
from support.standin import ProbeAnswer
from support.waiting import holds_for, wait_until
from support.x11 import colour_share, find_window, screenshot, window_geometry

# The chat page wears one colour edge to edge, so a screenshot tells it from
# the window's own recovery state.
PAGE_RGB = (0x1f, 0x8a, 0x70)
PAINT = ('<div id="paint" style="position: fixed; inset: 0; z-index: 2147483647; '
         'background: #%02x%02x%02x"></div>' % PAGE_RGB)
SESSION = "tamblin_session=kept-2"
# Keeps allocating, 8 MiB every 100 ms, and holds on to all of it.
HOARD = """<script>
  var hoard = [];
  setInterval(function () {
    if (hoard.length < 192) hoard.push(new Float64Array(1 << 20).fill(hoard.length));
  }, 100);
</script>"""


class PageRecoveryTest(SandboxTestCase):

    def setUp(self):
        self.standin = self.start_standin(ProbeAnswer())
        self.standin.chat_options = {"body_extra": PAINT}
        self.shell = self.start_shell()
        self.chat = self.wait_for_load(0)
        self.window = find_window(pid=self.shell.pid, name="^Tamblin$", timeout=10)
        self.assertIsNotNone(self.window, self.shell.log())

    # Helpers

    def wait_for_load(self, after, href=None, timeout=40):
        report = self.standin.wait_for_report(
            lambda r: r.get("page") == "chat" and r.get("label") == "load" and r["receivedAt"] >= after
            and (href is None or r["href"] == href), timeout)
        self.assertIsNotNone(report, "the chat page did not load\n" + self.shell.log())
        return report

    def the_page_process(self):
        """The one web process left once the engine's spare has gone."""
        def single():
            pids = web_processes(self.shell.pid)
            return pids[0] if len(pids) == 1 and holds_for(
                lambda: web_processes(self.shell.pid) == pids, 2) else None
        pid = wait_until(single, 30, interval=0.2)
        self.assertIsNotNone(pid, "no single web process\n" + self.shell.log())
        return pid

    def end_page_process(self):
        pid = self.the_page_process()
        os.kill(pid, signal.SIGKILL)
        ended = time.time()
        self.assertTrue(wait_until(lambda: pid not in web_processes(self.shell.pid), 10))
        return ended

    def log_count(self, pattern):
        return len(re.findall(pattern, self.shell.log()))

    def page_share(self, name):
        """The share of the page's area that shows the page's colour."""
        path = self.artifact(name + ".png")
        self.assertTrue(screenshot(path))
        x, y, width, height = window_geometry(self.window)
        # Below the menu bar, clear of the window's edges.
        return colour_share(path, (x + 20, y + 60, width - 40, height - 80), PAGE_RGB)

    def press(self, *keys):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True, timeout=10)
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=10)

    # Tests

    def test_a_dead_page_comes_back_once_then_the_window_says_so(self):
        # Somewhere other than the first chat address, with a session.
        chat = self.navigate(self.standin, self.chat, "/chat?c=7")
        self.standin.run_script(chat["doc"], f'document.cookie = "{SESSION}; Max-Age=86400; Path=/; Secure";')
        self.assertGreater(self.page_share("before"), 0.9)

        ended = self.end_page_process()
        again = self.wait_for_load(ended, href=chat["href"])
        self.assertNotEqual(again["doc"], chat["doc"])
        request = next(r for r in self.standin.requests("/chat") if r.time >= ended)
        self.assertIn(SESSION, request.header("cookie") or "")
        self.assertEqual(self.standin.run_script(again["doc"], "return document.cookie;"), SESSION)
        self.assertEqual(self.log_count(r"the page's web process crashed\n"), 1, self.shell.log())
        # The short notice sits over the top of the page; the rest is the page.
        self.assertTrue(wait_until(lambda: 0.6 < self.page_share("notice") < 0.995, 10))

        # A second end in a row: no reload loop, the window's own state.
        ended = self.end_page_process()
        self.assertTrue(wait_until(lambda: self.log_count("showing the recovery state") == 1, 10), self.shell.log())
        self.assertTrue(wait_until(lambda: self.page_share("recovery-state") < 0.01, 10))
        self.assertIsNone(self.standin.wait_for_report(
            lambda r: r.get("label") == "load" and r["receivedAt"] >= ended, 3))

        # View > Reload works from the shell: the page cannot take it.
        reloaded = time.time()
        self.press("ctrl+r")
        back = self.wait_for_load(reloaded, href=chat["href"], timeout=20)
        self.assertEqual(self.standin.run_script(back["doc"], "return document.cookie;"), SESSION)
        self.assertTrue(wait_until(lambda: self.page_share("reloaded") > 0.9, 10))
        self.assertTrue(self.shell.running(), self.shell.log())

    def test_a_page_that_keeps_allocating_is_stopped_and_the_window_says_so(self):
        # A limit low enough for a test to reach quickly (the variable only
        # ever lowers it).
        self.shell.stop()
        started = time.time()
        self.shell = self.start_shell(env=dict(os.environ, TAMBLIN_PAGE_MEMORY_LIMIT_MIB="300"))
        chat = self.wait_for_load(started)
        self.window = find_window(pid=self.shell.pid, name="^Tamblin$", timeout=10)
        # The page keeps what it allocates, 80 MiB a second, up to 1.5 GiB
        # (where the machine would still cope without a limit); loaded again,
        # it does the same.
        self.standin.extra_pages["/hoard"] = standin_pages.chat_page(body_extra=PAINT + HOARD)
        self.navigate(self.standin, chat, "/hoard")
        self.assertTrue(wait_until(lambda: self.log_count(r"the page's web process exceeded its memory limit\n") == 1,
                                   90), self.shell.log())
        self.assertTrue(wait_until(lambda: self.log_count(
            "exceeded its memory limit again soon after a reload; showing the recovery state") == 1, 90),
            self.shell.log())
        self.assertTrue(wait_until(lambda: self.page_share("memory-limit") < 0.01, 10))
        # The window itself is fine.
        self.assertTrue(self.shell.running(), self.shell.log())
        self.assertIn("tamblin: a page may use 300 MiB", self.shell.log())

    def hang_the_page(self):
        """Sends the page into a busy loop, then types into it, as a user
        would: the engine finds out the page does not answer when it does not
        take its input."""
        self.standin.run_script(self.chat["doc"], "setTimeout(function () { for (;;) {} }, 50); return true;")
        time.sleep(0.5)  # the loop starts 50 ms after the script has answered
        self.press("x")
        # The shell says when the engine has noticed (a few seconds); what the
        # window then does is for the tests to check.
        wait_until(lambda: "the page stopped answering" in self.shell.log(), 30)

    def test_a_page_that_stops_answering_gets_wait_and_reload(self):
        self.hang_the_page()
        shown = wait_until(lambda: self.log_count("has not answered for 10 s") == 1, 40)
        self.assertTrue(shown, self.shell.log())
        self.assertTrue(wait_until(lambda: self.page_share("not-responding") < 0.01, 10))

        # Wait: the page again (still frozen), and the state once more ten
        # seconds on. The keyboard starts on Reload; Wait is before it.
        self.press("shift+Tab", "Return")
        self.assertTrue(wait_until(lambda: self.page_share("waiting") > 0.9, 10))
        self.assertTrue(wait_until(lambda: self.log_count("has not answered for 10 s") == 2, 30), self.shell.log())

        # Reload ends the busy process and loads the page in a fresh one.
        reloaded = time.time()
        self.press("Return")
        back = self.wait_for_load(reloaded, href=self.chat["href"], timeout=20)
        self.assertEqual(self.standin.run_script(back["doc"], "return 6 * 7;"), 42)
        self.assertTrue(wait_until(lambda: self.page_share("reloaded") > 0.9, 10))
        self.assertIn("ending the page's web process, which does not answer", self.shell.log())
        # The shell's own end of that process is not taken for a crash.
        self.assertNotIn("the page's web process crashed", self.shell.log())

    def test_reload_from_the_menu_reaches_a_page_that_stops_answering(self):
        self.hang_the_page()
        reloaded = time.time()
        self.press("ctrl+r")
        back = self.wait_for_load(reloaded, href=self.chat["href"], timeout=20)
        self.assertEqual(self.standin.run_script(back["doc"], "return 6 * 7;"), 42)
        self.assertNotIn("has not answered for 10 s", self.shell.log())


if __name__ == "__main__":
    unittest.main()
