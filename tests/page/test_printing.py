"""Printing a page: File → Print… (Ctrl+P) and the page's window.print() ask
the desktop's print dialog through the print portal, which a stand-in answers
here; the PDF it is handed holds the page's text."""

import pathlib
import subprocess
import unicodedata
import unittest

from support.harness import SandboxTestCase
from support.print_portal import CANCELLED, PrintPortal
from support.waiting import holds_for, wait_until
from support.x11 import find_window

FIXTURE = pathlib.Path(__file__).parent / "fixtures" / "long_conversation.html"


def press(window, key):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=10)


class PrintingTest(SandboxTestCase):
    def start(self, portal):
        self.addCleanup(portal.stop)
        self.host = self.start_page_host(url=FIXTURE.as_uri(), menu=True)
        self.assertTrue(self.host.wait_for_load(FIXTURE.as_uri(), timeout=20), "the page did not load")
        self.window = find_window(pid=self.host.program.process.pid, timeout=15)
        self.host.eval("document.body.focus(); true")

    def text_of(self, document, name):
        path = self.artifact(name + ".pdf")
        path.write_bytes(document)
        result = subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        # The PDF's fonts join "fi" and the like into one glyph.
        return unicodedata.normalize("NFKC", result.stdout)

    def test_ctrl_p_and_window_print_hand_the_page_as_pdf_to_the_desktop(self):
        portal = PrintPortal(settings={"n-copies": "1"})
        self.start(portal)

        press(self.window, "ctrl+p")
        printed = portal.wait_for_prints(1, 30)
        self.assertEqual(len(printed), 1, "nothing was printed")
        self.assertTrue(printed[0]["document"].startswith(b"%PDF-"), printed[0]["document"][:40])
        text = self.text_of(printed[0]["document"], "ctrl-p")
        self.assertIn("The first Needle in the conversation.", text)
        self.assertIn("And the last needle of the page.", text)

        # The page's own print button takes the same way.
        self.host.eval("window.print(); true")
        printed = portal.wait_for_prints(2, 30)
        self.assertEqual(len(printed), 2)
        self.assertIn("Sixth: needle.", self.text_of(printed[1]["document"], "window-print"))

        # Each print was prepared over the window, under the page's title,
        # and printed with the token the dialog gave.
        prepared = portal.prepared()
        self.assertEqual([p["title"] for p in prepared], ["A long conversation"] * 2)
        self.assertTrue(all(p["parent"].startswith("x11:") for p in prepared), prepared)
        self.assertEqual([p["token"] for p in printed], [p["token"] for p in prepared])

    def test_a_cancelled_dialog_prints_nothing(self):
        portal = PrintPortal(answer=CANCELLED)
        self.start(portal)
        self.host.activate("stock-print")
        self.assertTrue(wait_until(lambda: len(portal.prepared()) == 1, 10), "the dialog was not asked")
        self.assertTrue(holds_for(lambda: len(portal.prepared()) == 1 and not portal.printed(), 2),
                        (portal.prepared(), len(portal.printed())))


if __name__ == "__main__":
    unittest.main()
