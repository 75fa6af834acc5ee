"""Spelling in the shell's web view, and the context menu it shows: the
engine's own menu, as the shell trims it, captured when the user right-clicks.
English is the user's language here, with the dictionary the install script
brings."""

import os
import pathlib
import subprocess
import unittest

from support.harness import SandboxTestCase
from support.waiting import wait_until
from support.x11 import find_window

FIXTURE = pathlib.Path(__file__).parent / "fixtures" / "long_conversation.html"

# The centre of a piece of text in the page, in the view's coordinates.
TEXT_CENTRE = """(function (id, word) {
  var element = document.getElementById(id);
  element.scrollIntoView({ block: "center" });
  var walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  for (var node = walker.nextNode(); node; node = walker.nextNode()) {
    var at = node.data.indexOf(word);
    if (at === -1) continue;
    var range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + word.length);
    var box = range.getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
  }
  return null;
})(%r, %r)"""

NAVIGATION = {"back", "forward", "stop", "reload", "open-link", "open-link-in-new-window", "download-link",
              "inspect-element"}


class SpellingAndContextMenuTest(SandboxTestCase):
    LOCALE = {"LANG": "en_US.UTF-8", "LANGUAGE": "en_US"}

    def setUp(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
        env.update(self.LOCALE)
        self.host = self.start_page_host(url=FIXTURE.as_uri(), menu=True, capture_context_menu=True, env=env)
        self.assertTrue(self.host.wait_for_load(FIXTURE.as_uri(), timeout=20), "the page did not load")
        self.window = find_window(pid=self.host.program.process.pid, timeout=15)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.window)], check=True, timeout=10)

    def type_into_note(self, text):
        self.host.eval("""var note = document.getElementById("note"); note.focus();
            var range = document.createRange(); range.selectNodeContents(note); range.collapse(false);
            getSelection().removeAllRanges(); getSelection().addRange(range); true""")
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, timeout=30)
        wait_until(lambda: text.strip() in self.host.eval('document.getElementById("note").textContent'), 5)

    def context_menu_on(self, element_id, word):
        """Right-clicks the word as a user would; the items of the menu shown."""
        centre = self.host.eval(TEXT_CENTRE % (element_id, word))
        self.assertIsNotNone(centre, word)
        # The view sits at the bottom of the window, below the menu bar.
        view_top = self.host.eval("window.outerHeight - window.innerHeight")
        # The first press after the pointer arrives may go to the window's
        # frame rather than the page: press again until the menu comes.
        for _ in range(4):
            before = len(self.host.events())
            subprocess.run(["xdotool", "mousemove", "--window", str(self.window), str(centre[0]),
                            str(centre[1] + view_top), "click", "3"], check=True, timeout=10)
            found = self.host.wait_for_event(lambda e: e.get("event") == "context-menu", 3, after=before)
            if found:
                return found[0]["items"]
        self.fail("no context menu")

    def test_a_misspelled_word_offers_suggestions_until_spelling_is_switched_off(self):
        self.type_into_note("I wrte to you ")
        # Checking runs after typing; the suggestion shows once it has.
        items = wait_until(lambda: "spelling-guess" in (i := self.context_menu_on("note", "wrte")) and i, 10)
        self.assertIn("spelling-guess", items or [])
        self.assertTrue({"cut", "copy", "paste"} <= set(items), items)
        self.assertFalse(NAVIGATION & set(items), items)

        self.assertEqual(self.host.activate("stock-spell-checking"), False)
        self.type_into_note("and sentense ")
        for word in ("wrte", "sentense"):
            with self.subTest(word=word):
                items = self.context_menu_on("note", word)
                self.assertFalse({"spelling-guess", "no-guesses-found", "ignore-spelling", "learn-spelling"}
                                 & set(items), items)
                self.assertIn("paste", items)

        # On again, the next misspelling gets its suggestions.
        self.assertEqual(self.host.activate("stock-spell-checking"), True)
        self.type_into_note("becuase ")
        items = wait_until(lambda: "spelling-guess" in (i := self.context_menu_on("note", "becuase")) and i, 10)
        self.assertIn("spelling-guess", items or [])

    def test_links_offer_copy_and_the_browser_and_nothing_navigates_here(self):
        # Selected text: Copy, and no Back, Forward or Reload of the engine.
        # (Unselected text has nothing left to offer, and shows no menu.)
        self.host.eval("""var range = document.createRange();
            range.selectNodeContents(document.getElementById("m2"));
            getSelection().removeAllRanges(); getSelection().addRange(range); true""")
        items = self.context_menu_on("m2", "again")
        self.assertIn("copy", items)
        self.assertFalse(NAVIGATION & set(items), items)
        items = self.context_menu_on("link", "link out")
        self.assertIn("copy-link", items)
        self.assertIn("custom:open-link-in-browser", items)
        self.assertFalse(NAVIGATION & set(items), items)


class SpellingUnderTheCLocaleTest(SpellingAndContextMenuTest):
    """A bare session's C locale names no language: spelling checks English."""
    LOCALE = {"LANG": "C", "LC_ALL": "C"}

    # The menu itself is the same whatever the locale.
    test_links_offer_copy_and_the_browser_and_nothing_navigates_here = None


if __name__ == "__main__":
    unittest.main()
