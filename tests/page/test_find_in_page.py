"""Find in page: the search bar above the shell's web view, on a long page
with a known number of matches, driven by the keys a user presses."""

import pathlib
import unittest

from support.harness import SandboxTestCase
from support.waiting import wait_until
from support.x11 import find_window, press, type_text

FIXTURE = pathlib.Path(__file__).parent / "fixtures" / "long_conversation.html"
MATCHES = 7


class FindInPageTest(SandboxTestCase):
    def open_page(self, query=""):
        url = FIXTURE.as_uri() + query
        self.host = self.start_page_host(url=url, menu=True)
        self.assertTrue(self.host.wait_for_load(FIXTURE.as_uri(), timeout=20), "the page did not load")
        self.window = find_window(pid=self.host.program.process.pid, timeout=15)
        self.assertIsNotNone(self.window, "no window")
        # The page has the keyboard, as after a click into it.
        self.host.eval("document.body.focus(); true")

    def tools_become(self, **expected):
        """Waits until the tools show what is expected; returns what they show."""
        seen = {}

        def matches():
            seen.update(self.host.tools())
            return all(seen.get(k) == v for k, v in expected.items())
        wait_until(matches, 10)
        self.assertEqual({k: seen.get(k) for k in expected}, expected)
        return seen

    def search_for(self, text):
        """Types the search into the bar's entry. A key xdotool sends while the
        entry is still taking the focus can go astray on a busy machine, so a
        search that did not arrive whole is typed again over itself."""
        for _ in range(3):
            press(self.window, "ctrl+a")
            type_text(self.window, text)
            if wait_until(lambda: self.host.tools().get("find_text") == text, 5):
                return
        self.fail(f"the bar never held {text!r}: {self.host.tools()}")

    def selected(self):
        return self.host.eval("selectedMatch()")

    def assertSelected(self, match_id):
        wait_until(lambda: (self.selected() or "").startswith(match_id + ":"), 5)
        self.assertRegex(self.selected() or "", "^" + match_id + ":(?i:needle)$")

    def test_the_bar_counts_and_walks_the_matches_and_escape_gives_the_page_back(self):
        self.open_page()
        self.assertEqual(self.host.tools()["find_bar"], False)
        press(self.window, "ctrl+f")
        self.tools_become(find_bar=True, focus="GtkSearchEntry")

        # Case does not matter; the first match is selected.
        self.search_for("NEEDLE")
        self.tools_become(find_text="NEEDLE", find_count=f"1 of {MATCHES}")
        self.assertSelected("m1")

        # Enter goes forward, Shift+Enter back, both wrapping round the page.
        steps = [("Return", 2, "m2"), ("Return", 3, "m3"), ("shift+Return", 2, "m2"),
                 ("shift+Return", 1, "m1"), ("shift+Return", 7, "m7"), ("Return", 1, "m1")]
        for key, number, match_id in steps:
            with self.subTest(key=key, number=number):
                press(self.window, key)
                self.tools_become(find_count=f"{number} of {MATCHES}")
                self.assertSelected(match_id)

        # Escape closes the bar and the page has the keyboard again.
        press(self.window, "Escape")
        self.tools_become(find_bar=False, focus="WebKitWebView")

        # From the page, Find Next and Find Previous take up the same search.
        for key, number, match_id in [("ctrl+g", 2, "m2"), ("F3", 3, "m3"), ("shift+F3", 2, "m2"),
                                      ("ctrl+shift+g", 1, "m1")]:
            with self.subTest(key=key):
                press(self.window, key)
                self.tools_become(find_bar=True, find_count=f"{number} of {MATCHES}")
                self.assertSelected(match_id)

        # Ctrl+F again: the entry has the focus with its text, ready to type over.
        press(self.window, "Escape")
        self.tools_become(find_bar=False, focus="WebKitWebView")
        press(self.window, "ctrl+f")
        self.tools_become(find_bar=True, focus="GtkSearchEntry", find_text="NEEDLE")
        type_text(self.window, "haystack")
        self.tools_become(find_text="haystack", find_count="No matches")

    def test_the_menu_items_do_what_their_keys_do(self):
        self.open_page()
        self.host.activate("stock-find")
        self.tools_become(find_bar=True, focus="GtkSearchEntry")
        self.search_for("needle")
        self.tools_become(find_count=f"1 of {MATCHES}")
        self.host.activate("stock-find-next")
        self.tools_become(find_count=f"2 of {MATCHES}")
        self.assertSelected("m2")
        self.host.activate("stock-find-previous")
        self.host.activate("stock-find-previous")
        self.tools_become(find_count=f"{MATCHES} of {MATCHES}")
        self.assertSelected("m7")

    def test_quick_steps_each_count_once(self):
        # A user pressing Find Next or Find Previous faster than the page
        # answers: every step counts, and no answer is taken for a new search.
        self.open_page()
        self.host.activate("stock-find")
        self.search_for("needle")
        self.tools_become(find_count=f"1 of {MATCHES}")
        cases = [(["stock-find-previous"] * 2, MATCHES - 1, "m6"),
                 (["stock-find-next"] * 4, 3, "m3"),
                 (["stock-find-previous", "stock-find-next", "stock-find-previous"], 2, "m2")]
        for actions, number, match_id in cases:
            with self.subTest(actions=actions):
                self.host.activate_together(actions)
                self.assertSelected(match_id)
                # Every answer is in: the count stays where the steps took it.
                self.assertEqual(self.tools_become(find_count=f"{number} of {MATCHES}")["find_count"],
                                 f"{number} of {MATCHES}")
                self.assertFalse(wait_until(lambda: self.host.tools()["find_count"] != f"{number} of {MATCHES}", 1))

    def test_ctrl_a_selects_the_search_to_type_over(self):
        self.open_page()
        press(self.window, "ctrl+f")
        self.tools_become(find_bar=True, focus="GtkSearchEntry")
        self.search_for("needle")
        self.tools_become(find_count=f"1 of {MATCHES}")
        # Select All in the entry takes the entry's text, not the page's.
        press(self.window, "ctrl+a")
        type_text(self.window, "haystack")
        self.tools_become(find_text="haystack", find_count="No matches")
        self.assertEqual(self.host.eval("String(getSelection())"), "")

    def test_a_page_that_takes_ctrl_f_keeps_it(self):
        self.open_page("?own-find")
        press(self.window, "ctrl+f")
        self.assertTrue(wait_until(lambda: self.host.eval("window.ownFindPresses") == 1, 5))
        # The page's own find had the key: no bar, and the page keeps the focus.
        self.assertFalse(wait_until(lambda: self.host.tools()["find_bar"], 1.5))
        self.assertEqual(self.host.tools()["focus"], "WebKitWebView")
        # The menu still opens the shell's bar.
        self.host.activate("stock-find")
        self.tools_become(find_bar=True)


if __name__ == "__main__":
    unittest.main()
