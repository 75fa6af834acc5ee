"""What chat users do with files and devices: downloads land in the Downloads
folder without replacing anything, uploads are chosen in the desktop's file
chooser, and requests for notifications and devices are asked once,
remembered, and refused to other pages."""

import json
import os
import pathlib
import subprocess
import tempfile
import time
import unittest

from support.file_chooser_portal import CANCELLED, CHOSEN, FileChooserPortal
from support.harness import SandboxTestCase
from support.notices import NotificationServer
from support.standin import ProbeAnswer
from support.waiting import holds_for, wait_until
from support.x11 import find_window, window_geometry

APP_ID = os.environ.get("TAMBLIN_APP_ID", "app.tamblin.desktop")
PROMPT_TITLE = "^Permission Request$"


def press(window, *keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
    for key in keys:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=10)


def prompt_window(timeout):
    return find_window(name=PROMPT_TITLE, timeout=timeout)


# Puts one element over the whole page, so a click in the middle lands on it;
# the page acts from that click, as from the user's.
COVER = """
var cover = document.getElementById("cover") || document.createElement("button");
cover.id = "cover";
cover.style.cssText = "position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:2147483647";
cover.onclick = function (event) { event.preventDefault(); window.standinReport("cover-click"); ACTION };
document.body.appendChild(cover);
return true;
"""


def click_middle(standin, window):
    """Clicks the cover until the page has seen one click more (a click that
    arrives before the cover is laid out is lost)."""
    def clicks():
        return len([r for r in standin.reports() if r.get("label") == "cover-click"])
    seen = clicks()
    geometry = window_geometry(window)
    for _ in range(5):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
        subprocess.run(["xdotool", "mousemove", "--window", window, str(geometry[2] // 2),
                        str(geometry[3] // 2 + 1)], check=True, timeout=10)
        subprocess.run(["xdotool", "click", "1"], check=True, timeout=10)
        if wait_until(lambda: clicks() > seen, 1.5):
            return
    raise AssertionError("the page never saw the click")


class FilesAndDevicesTest(SandboxTestCase):
    def open_chat(self, standin, env=None, after=0):
        shell = self.start_shell(env=env)
        chat = standin.wait_for_report(
            lambda r: r.get("page") == "chat" and r.get("label") == "load" and r["receivedAt"] >= after, 30)
        self.assertIsNotNone(chat, "the chat page did not load\n" + shell.log())
        return shell, chat

    # Downloads

    def test_downloads_land_in_the_downloads_folder_beside_what_is_there(self):
        notices = NotificationServer()
        self.addCleanup(notices.stop)
        home = pathlib.Path(tempfile.mkdtemp(prefix="home-"))
        config = pathlib.Path(tempfile.mkdtemp(prefix="config-"))
        (config / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Fetched"\n')
        # Without a configured folder, ~/Downloads; with one, that one.
        cases = [("no configured folder", {}, home / "Downloads"),
                 ("a configured folder", {"XDG_CONFIG_HOME": str(config)}, home / "Fetched")]
        standin = self.start_standin(ProbeAnswer())
        standin.downloads = {"/files/report.pdf": b"%PDF new report", "/files/notes": b"my notes"}
        for case, extra, folder in cases:
            with self.subTest(case=case):
                folder.mkdir(parents=True, exist_ok=True)
                (folder / "report.pdf").write_bytes(b"the user's own file")
                started = time.time()
                shell, chat = self.open_chat(standin, dict(os.environ, HOME=str(home), **extra), started)
                try:
                    self.download_four_times(standin, shell, chat, folder, notices)
                finally:
                    # One instance at a time: the next case must not hand over to this one.
                    shell.stop()

    def download_four_times(self, standin, shell, chat, folder, notices):
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=10)
        # A file the page opens, twice, then a link with a download name, then
        # a file the page made itself; one per click. (Set up at once: a navigation that turns into a download
        # drops the page's pending requests to the stand-in.)
        standin.run_script(chat["doc"], COVER.replace("ACTION", """
            var actions = window.downloadActions = window.downloadActions || [
              function () { location.href = "/files/report.pdf"; },
              function () { location.href = "/files/report.pdf"; },
              function () {
                var a = document.createElement("a");
                a.href = "/files/notes"; a.download = "notes.txt";
                document.body.appendChild(a); a.click();
              },
              function () {
                var a = document.createElement("a");
                a.href = URL.createObjectURL(new Blob(["an exported chat"], { type: "text/markdown" }));
                a.download = "chat.md";
                document.body.appendChild(a); a.click();
              }];
            actions.shift()();"""))
        chats = len(standin.requests("/chat"))
        for _ in range(4):
            before = len(list(folder.iterdir()))
            click_middle(standin, window)
            self.assertTrue(wait_until(lambda: len(list(folder.iterdir())) > before
                                       and not list(folder.glob("*.wkdownload")), 15),
                            f"nothing arrived in {folder}\n" + shell.log())
        expected = {"report.pdf": b"the user's own file", "report (1).pdf": b"%PDF new report",
                    "report (2).pdf": b"%PDF new report", "notes.txt": b"my notes",
                    "chat.md": b"an exported chat"}
        contents = lambda: {p.name: p.read_bytes() for p in folder.iterdir()}  # noqa: E731
        wait_until(lambda: contents() == expected, 10)
        self.assertEqual(contents(), expected)
        # The chat page stayed where it was: nothing loaded it again.
        self.assertEqual(len(standin.requests("/chat")), chats)
        self.assertTrue(shell.running(), shell.log())
        # A notice says where each file went.
        self.assertTrue(wait_until(lambda: len(notices.notices()) >= 3, 10), notices.notices())
        self.assertIn(("Downloaded report (2).pdf", f"Saved in {folder}"), notices.notices())

    # Permissions

    def request(self, standin, shell, doc, source):
        """Makes the request from a click in the page; its answer arrives as
        a report."""
        action = f"""
            Promise.resolve().then(function () {{ return {source}; }}).then(
              function (value) {{ window.standinReport("answer", String(value)); }},
              function (error) {{ window.standinReport("answer", "error: " + error.name); }});"""
        standin.run_script(doc, COVER.replace("ACTION", action))
        click_middle(standin, find_window(pid=shell.pid, name="^Tamblin$", timeout=10))

    def answer(self, standin, doc, timeout=10):
        report = standin.wait_for_report(lambda r: r.get("label") == "answer" and r.get("doc") == doc
                                         and not r.get("seen"), timeout)
        if report:
            report["seen"] = True
        return report and report["extra"]

    def permissions_file(self):
        data = pathlib.Path(os.environ.get("XDG_DATA_HOME", pathlib.Path.home() / ".local/share"))
        path = data / APP_ID / "permissions.json"
        return json.loads(path.read_text()) if path.exists() else {}

    def ask_for_notifications(self, standin, shell, doc, key=None):
        """The page's answer to a notification request; key (the prompt's
        mnemonic) answers the prompt, which must then appear, and must not
        otherwise."""
        self.request(standin, shell, doc, "Notification.requestPermission()")
        prompt = prompt_window(10 if key else 1)
        if key is None:
            self.assertIsNone(prompt, "asked again")
        else:
            self.assertIsNotNone(prompt, "no prompt appeared\n" + shell.log())
            press(prompt, key)
        return self.answer(standin, doc)

    def test_notification_requests_are_asked_once_and_remembered(self):
        standin = self.start_standin(ProbeAnswer())
        shell, chat = self.open_chat(standin)
        # The user allows the service's notifications with the prompt's "Allow".
        self.assertEqual(self.ask_for_notifications(standin, shell, chat["doc"], "alt+a"), "granted")
        self.assertEqual(self.permissions_file().get(self.origin), {"notifications": True})

        # Asked again, after a new start: the answer holds, without a prompt.
        shell.stop()
        shell, chat = self.open_chat(standin, after=time.time())
        self.assertEqual(self.ask_for_notifications(standin, shell, chat["doc"]), "granted")

        # A service host the user refuses ("Don't Allow") stays refused.
        www = "https://www." + self.domain
        page = self.navigate(standin, chat, www + "/chat")
        self.assertEqual(self.ask_for_notifications(standin, shell, page["doc"], "alt+d"), "denied")
        self.assertEqual(self.permissions_file().get(www), {"notifications": False})
        self.assertEqual(self.ask_for_notifications(standin, shell, page["doc"]), "denied")

    def test_other_pages_are_refused_without_asking(self):
        standin = self.start_standin(ProbeAnswer())
        standin.serve_plain(80)
        shell, chat = self.open_chat(standin)
        page = self.navigate(standin, chat, "http://127.0.0.1/chat")
        self.request(standin, shell, page["doc"],
                     'typeof Notification === "undefined" ? "denied" : Notification.requestPermission()')
        self.assertEqual(self.answer(standin, page["doc"]), "denied")
        self.assertIsNone(prompt_window(1))
        self.assertNotIn("http://127.0.0.1", self.permissions_file())


    # The clipboard and the file chooser

    def test_copy_button_writes_the_clipboard(self):
        standin = self.start_standin(ProbeAnswer())
        shell, chat = self.open_chat(standin)
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=10)
        self.request(standin, shell, chat["doc"],
                     'navigator.clipboard.writeText("a reply worth keeping").then(function () {'
                     ' document.getElementById("cover").remove();'
                     ' var box = document.getElementById("composer"); box.value = ""; box.focus(); return "copied"; })')
        self.assertEqual(self.answer(standin, chat["doc"]), "copied")
        # Pasted from the keyboard into the page's own message box.
        press(window, "ctrl+v")
        self.assertEqual(wait_until(lambda: standin.run_script(
            chat["doc"], 'return document.getElementById("composer").value;'), 5), "a reply worth keeping")

    def choose(self, standin, shell, doc, attributes):
        """Opens a file input with attributes from a click in the page; the
        answer is the chosen files' names and text as the page reads them, or
        "cancelled" with how many files the input then holds."""
        self.request(standin, shell, doc, """new Promise(function (resolve) {
              var input = document.createElement("input");
              input.type = "file";
              ATTRIBUTES
              input.addEventListener("cancel", function () { resolve("cancelled:" + input.files.length); });
              input.onchange = function () {
                Promise.all(Array.from(input.files).map(function (file) {
                  return new Promise(function (read) {
                    var reader = new FileReader();
                    reader.onload = function () { read([file.name, reader.result]); };
                    reader.readAsText(file);
                  });
                })).then(function (files) { resolve(JSON.stringify(files)); });
              };
              document.body.appendChild(input);
              input.click();
            })""".replace("ATTRIBUTES", "".join(
            f"input.setAttribute({json.dumps(k)}, {json.dumps(v)});" for k, v in attributes.items())))

    def test_uploads_are_answered_by_the_desktop_file_chooser(self):
        folder = pathlib.Path(tempfile.mkdtemp(prefix="uploads-"))
        (folder / "note.txt").write_text("a note to share")
        (folder / "plan.md").write_text("# the plan")
        # (case, the input's attributes, the portal's answer, what the page reads)
        cases = [
            ("one accepted file", {"accept": "text/plain"}, (CHOSEN, ["note.txt"]),
             [["note.txt", "a note to share"]]),
            ("several files", {"multiple": ""}, (CHOSEN, ["note.txt", "plan.md"]),
             [["note.txt", "a note to share"], ["plan.md", "# the plan"]]),
            ("a dismissal", {}, (CANCELLED, []), "cancelled:0"),
        ]
        answers = []
        portal = FileChooserPortal(lambda call: answers[-1])
        self.addCleanup(portal.stop)
        standin = self.start_standin(ProbeAnswer())
        shell, chat = self.open_chat(standin)
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=10)
        for case, attributes, (response, names), expected in cases:
            with self.subTest(case=case):
                answers.append((response, [str(folder / name) for name in names]))
                self.choose(standin, shell, chat["doc"], attributes)
                answer = self.answer(standin, chat["doc"])
                self.assertEqual(json.loads(answer) if answer and answer.startswith("[") else answer, expected,
                                 shell.log())
                call = portal.calls()[-1]
                # Over the shell's window, as the page's input asked.
                self.assertEqual(call["parent"], "x11:%x" % int(window))
                self.assertEqual(call["options"]["multiple"], "multiple" in attributes)
                filters = call["options"].get("filters", [])
                self.assertEqual([types for _, types in filters][:1],
                                 [[(1, "text/plain")]] if "accept" in attributes else [])
        self.assertTrue(shell.running(), shell.log())

    def test_without_a_portal_gtk_shows_its_chooser(self):
        # Typing into GTK's dialog needs a window manager, which this display
        # has not; that it opens for the page is what is seen here.
        standin = self.start_standin(ProbeAnswer())
        shell, chat = self.open_chat(standin)
        self.choose(standin, shell, chat["doc"], {})
        chooser = find_window(name="^Select File$", timeout=10)
        self.assertIsNotNone(chooser, "no file chooser appeared\n" + shell.log())
        self.assertTrue(shell.running(), shell.log())


if __name__ == "__main__":
    unittest.main()
