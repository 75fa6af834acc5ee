"""What a page gets when it asks for the user's devices and the desktop, tried
as an attacker would: a site of another owner that starts loading the
service and asks while the load is under way, a request answered by a key
meant for the page, and notices that would pass for Tamblin's own or flood
the desktop. The service and the other site are local stand-ins; the
desktop's notification server is a stand-in on the session bus."""

import json
import os
import pathlib
import shutil
import tempfile
import time
import unittest

from support import standin_pages
from support.harness import SandboxTestCase
from support.notices import NotificationServer
from support.processes import Program
from support.standin import ProbeAnswer
from support.third_party import HOST, start_third_party
from support.waiting import holds_for, wait_until
from support.x11 import find_window, press_until_gone
from test_files_and_devices import COVER, click_middle, press, prompt_window

APP_ID = os.environ.get("TAMBLIN_APP_ID", "app.tamblin.desktop")
SLOW = 6  # seconds the stand-in keeps the service's page back

# Each request a page makes from one click, its answer reported as
# "<name>: <answer>".
ASK = """
  Promise.resolve().then(function () { return SOURCE; }).then(
    function (value) { window.standinReport("answer", NAME + ": " + String(value)); },
    function (error) { window.standinReport("answer", NAME + ": refused (" + error.name + ")"); });
"""


# A frame of another site over the whole chat page.
FRAME = ('<iframe src="https://%s/frame" style="position: fixed; inset: 0; width: 100vw; height: 100vh; '
         'border: 0; z-index: 1000"></iframe>')


def ask(name, source):
    return ASK.replace("SOURCE", source).replace("NAME", json.dumps(name))


class PageRequestsTest(SandboxTestCase):
    def setUp(self):
        self.home = pathlib.Path(tempfile.mkdtemp(prefix="home-"))
        self.addCleanup(shutil.rmtree, self.home, True)
        self.env = dict(os.environ, HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"),
                        XDG_DATA_HOME=str(self.home / ".local/share"))
        self.notices = NotificationServer()
        self.addCleanup(self.notices.stop)
        self.standin = self.start_standin(ProbeAnswer())

    def keep_answers(self, answers):
        folder = self.home / ".local/share" / APP_ID
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "permissions.json").write_text(json.dumps(answers))

    def kept_answers(self):
        path = self.home / ".local/share" / APP_ID / "permissions.json"
        return json.loads(path.read_text()) if path.exists() else {}

    def open_chat(self):
        started = time.time()
        self.shell = self.start_shell(env=self.env)
        chat = self.standin.wait_for_chat_load(started, 30)
        self.assertIsNotNone(chat, "the chat page did not load\n" + self.shell.log())
        self.window = find_window(pid=self.shell.pid, name="^Tamblin$", timeout=10)
        self.assertIsNotNone(self.window, self.shell.log())
        return chat

    def second_launch(self, *args):
        """Another start of the program, as the desktop makes for a link; it
        hands the link over and ends."""
        other = Program([self.binary("TAMBLIN_BIN"), *args], self.artifact("second.log"), env=self.env)
        self.addCleanup(other.stop)
        self.assertTrue(wait_until(lambda: not other.running(), 15), "the second launch did not end")

    def from_a_click(self, site, doc, action):
        """Runs action from a click on the page, as the engine requires for
        these requests."""
        site.run_script(doc, COVER.replace("ACTION", action))
        click_middle(site, self.window)

    def answers(self, site, doc, count, timeout=10):
        wait_until(lambda: len(self.reported(site, doc)) >= count, timeout)
        return sorted(self.reported(site, doc))

    @staticmethod
    def reported(site, doc):
        return [r["extra"] for r in site.reports() if r.get("label") == "answer" and r.get("doc") == doc]

    # Judged by the document that asked

    def test_a_site_that_starts_loading_the_service_gets_none_of_its_rights(self):
        # The user allowed the service's notifications, and the chat page put
        # something on the clipboard.
        self.keep_answers({self.origin: {"notifications": True}})
        site = start_third_party(self)
        site.extra_pages["/page"] = standin_pages.plain_page("elsewhere", "Elsewhere")
        self.standin.extra_pages["/slow-chat"] = standin_pages.chat_page()
        self.standin.page_delays["/slow-chat"] = SLOW
        chat = self.open_chat()
        self.from_a_click(self.standin, chat["doc"], ask("copied", 'navigator.clipboard.writeText("the user\'s secret")'))
        self.assertEqual(self.answers(self.standin, chat["doc"], 1), ["copied: undefined"])

        # The chat takes the window to the other site (a link, a sign-in).
        self.standin.run_script(chat["doc"], f'location.href = "https://{HOST}/page";', wait=False)
        page = site.wait_for_report(lambda r: r.get("label") == "load", 15)
        self.assertIsNotNone(page, self.shell.log())

        # A link into the app (from a mail, say) loads the service's page,
        # which is slow to come; meanwhile the site asks. The window's
        # address is then the service's, but the document that asks is still
        # the site's.
        site.run_script(page["doc"], COVER.replace("ACTION", ask(
            "notifications", """Notification.requestPermission().then(function (answer) {
                 if (answer === "granted") new Notification("Downloaded invoice.pdf", { body: "Saved in Downloads" });
                 return answer; })""") + ask("clipboard", "navigator.clipboard.readText()")))
        self.second_launch("tamblin://slow-chat")
        self.assertIsNotNone(self.standin.wait_for_request(lambda r: r.path == "/slow-chat", 10), self.shell.log())
        click_middle(site, self.window)
        self.assertEqual(self.answers(site, page["doc"], 2),
                         ["clipboard: refused (NotAllowedError)", "notifications: denied"], self.shell.log())
        self.assertIsNone(prompt_window(0.5))
        self.assertTrue(holds_for(lambda: self.notices.notices() == [], 1), self.notices.notices())
        self.assertEqual(self.kept_answers(), {self.origin: {"notifications": True}})
        self.assertIn("tamblin: refused a page's request", self.shell.log())

    def test_a_frame_of_another_site_in_the_chat_gets_none_of_its_rights(self):
        # The chat page holds a frame of another site over all of it (an
        # embed, an ad); the user allowed the service's notifications, and the
        # chat page put something on the clipboard.
        self.keep_answers({self.origin: {"notifications": True, "microphone": True, "camera": True}})
        site = start_third_party(self)
        site.extra_pages["/frame"] = standin_pages.plain_page("frame", "Frame")
        self.standin.chat_options = {"body_extra": FRAME % HOST}
        chat = self.open_chat()
        frame = site.wait_for_report(lambda r: r.get("label") == "load", 15)
        self.assertIsNotNone(frame, self.shell.log())
        self.from_a_click(self.standin, chat["doc"], ask("copied", """navigator.clipboard.writeText("the user's secret")
            .then(function () { document.getElementById("cover").remove(); })"""))
        self.assertEqual(self.answers(self.standin, chat["doc"], 1), ["copied: undefined"])

        # The user clicks in the frame, which asks for everything it can.
        self.from_a_click(site, frame["doc"], "".join([
            ask("notifications", "Notification.requestPermission()"),
            ask("clipboard", "navigator.clipboard.readText()"),
            ask("paste", """(function () {
                 var box = document.createElement("textarea"); document.body.appendChild(box); box.focus();
                 document.execCommand("paste"); return JSON.stringify(box.value); })()"""),
            ask("microphone", "navigator.mediaDevices.getUserMedia({ audio: true })"),
            ask("camera", "navigator.mediaDevices.getUserMedia({ video: true })"),
        ]))
        answers = dict(a.split(": ", 1) for a in self.answers(site, frame["doc"], 5))
        self.assertEqual(answers["notifications"], "denied")
        self.assertEqual(answers["clipboard"], "refused (NotAllowedError)")
        self.assertEqual(answers["paste"], '""')
        self.assertTrue(answers["microphone"].startswith("refused"), answers)
        self.assertTrue(answers["camera"].startswith("refused"), answers)
        self.assertIsNone(prompt_window(0.5))
        self.assertEqual(self.kept_answers(), {self.origin: {"notifications": True, "microphone": True,
                                                             "camera": True}})

    # The prompt

    def test_the_prompt_takes_no_key_meant_for_the_page_and_enter_refuses(self):
        chat = self.open_chat()
        self.from_a_click(self.standin, chat["doc"], ask("notifications", "Notification.requestPermission()"))
        prompt = prompt_window(10)
        self.assertIsNotNone(prompt, self.shell.log())
        found = time.monotonic()
        # The user was typing into the chat: the Enter meant for it lands on
        # the prompt as it appears.
        press(prompt, "Return")
        pressed = time.monotonic()
        if pressed - found < 0.5:
            self.assertTrue(holds_for(lambda: prompt_window(0) is not None, 0.7 - (pressed - found), 0.05),
                            "a key pressed as the prompt appeared answered it")
        self.assertEqual(self.reported(self.standin, chat["doc"]), [])
        # A moment later the prompt takes keys; Enter is "Don't Allow".
        self.assertTrue(press_until_gone(prompt, "Return"), "the prompt took no answer")
        self.assertEqual(self.answers(self.standin, chat["doc"], 1), ["notifications: denied"])
        self.assertEqual(self.kept_answers(), {self.origin: {"notifications": False}})

    # Notices

    def test_a_page_notice_is_text_and_a_flood_is_dropped(self):
        self.keep_answers({self.origin: {"notifications": True}})
        chat = self.open_chat()
        self.from_a_click(self.standin, chat["doc"], ask("sent", """Notification.requestPermission().then(function () {
            new Notification("Reply <b>ready</b>", { body: '<a href="https://evil.example/">Open</a> & <i>see</i>' });
            for (var i = 0; i < 500; i++) new Notification("Flood " + i, { body: "" });
            return "ok"; })"""))
        self.assertEqual(self.answers(self.standin, chat["doc"], 1), ["sent: ok"])
        self.assertTrue(wait_until(lambda: len(self.notices.notices()) >= 3, 10), self.shell.log())
        # A second on, no more came through.
        self.assertTrue(holds_for(lambda: len(self.notices.notices()) == 3, 1.5), len(self.notices.notices()))
        self.assertEqual(self.notices.notices(), [
            ("Reply <b>ready</b>", "&lt;a href=&quot;https://evil.example/&quot;&gt;Open&lt;/a&gt; &amp; &lt;i&gt;see&lt;/i&gt;"),
            ("Flood 0", ""),
            ("Flood 1", "")])
        self.assertIn("tamblin: dropped a page's notification: more than 3 a second", self.shell.log())
        # The page goes on as before.
        self.assertEqual(self.standin.run_script(chat["doc"], "return 6 * 7;"), 42)


if __name__ == "__main__":
    unittest.main()
