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
from support.processes import Program
from support.standin import ProbeAnswer
from support.waiting import holds_for, wait_until
from support.x11 import find_window, press_until_gone, window_geometry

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
    arrives before the cover is laid out is lost). The window is raised before
    every try: where two windows lie over each other, a click lands on the
    one on top, whatever has the keyboard."""
    def clicks():
        return len([r for r in standin.reports() if r.get("label") == "cover-click"])
    seen = clicks()
    geometry = window_geometry(window)
    under_pointer = ""
    for _ in range(8):
        subprocess.run(["xdotool", "windowraise", window], check=True, timeout=10)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
        subprocess.run(["xdotool", "mousemove", "--window", window, str(geometry[2] // 2),
                        str(geometry[3] // 2 + 1)], check=True, timeout=10)
        under_pointer = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                                       text=True, timeout=10).stdout
        subprocess.run(["xdotool", "click", "1"], check=True, timeout=10)
        if wait_until(lambda: clicks() > seen, 1.5):
            return
    raise AssertionError(f"the page never saw the click on window {window} at {geometry}; "
                         f"under the pointer: {' '.join(under_pointer.split())}")


def fill_until_full(folder):
    """Fills the file system of folder, and again until it stays full: the
    engine keeps its own data in the same folder, and a journal it removes
    after starting gives space back."""
    def fill(name):
        with open(folder / name, "wb", buffering=0) as out:
            try:
                while True:
                    out.write(b"\0" * 4096)
            except OSError:
                pass
    for round_ in range(20):
        fill(f"filler-{round_}")
        time.sleep(0.5)
        if os.statvfs(folder).f_bavail == 0:
            return
    raise AssertionError(f"{folder} would not stay full")


class FilesAndDevicesTest(SandboxTestCase):
    def open_chat(self, standin, env=None, after=0):
        shell = self.start_shell(env=env)
        chat = standin.wait_for_chat_load(after, 30)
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

    def download_by_links(self, standin, shell, chat, links):
        """Downloads each (address, name) through a link with a download name,
        one click each; answers once each click's notice has arrived."""
        standin.run_script(chat["doc"], COVER.replace("ACTION", """
            var links = window.downloadLinks = window.downloadLinks || LINKS;
            var next = links.shift();
            var a = document.createElement("a");
            a.href = next[0]; a.download = next[1];
            document.body.appendChild(a); a.click();""".replace("LINKS", json.dumps(links))))
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=10)
        for _ in links:
            before = len(self.notices.notices())
            click_middle(standin, window)
            wait_until(lambda: len(self.notices.notices()) > before, 15)

    def downloads_home(self):
        """A new home folder and its Downloads folder (not made); notices are
        listened for from the first call on."""
        if not hasattr(self, "notices"):
            self.notices = NotificationServer()
            self.addCleanup(self.notices.stop)
        home = pathlib.Path(tempfile.mkdtemp(prefix="home-"))
        return home, home / "Downloads"

    def test_planted_links_in_downloads_are_neither_followed_nor_replaced(self):
        home, folder = self.downloads_home()
        outside = pathlib.Path(tempfile.mkdtemp(prefix="outside-"))
        folder.mkdir()
        # (where a link is planted in Downloads, the file outside it points at)
        planted = [("report.pdf.wkdownload", "kept-1"),        # the engine's file while it writes
                   ("notes.txt", "kept-2"),                    # the final name
                   ("notes (1).txt.wkdownload", "kept-3")]     # the next name's engine file
        for name, victim in planted:
            (outside / victim).write_text("the user's own file")
            (folder / name).symlink_to(outside / victim)
        standin = self.start_standin(ProbeAnswer())
        standin.downloads = {"/files/report.pdf": b"%PDF from the page", "/files/notes": b"notes from the page"}
        shell, chat = self.open_chat(standin, dict(os.environ, HOME=str(home)))
        self.download_by_links(standin, shell, chat, [["/files/report.pdf", "report.pdf"], ["/files/notes", "notes.txt"]])
        for name, victim in planted:
            with self.subTest(planted=name):
                self.assertEqual((outside / victim).read_text(), "the user's own file")
                self.assertEqual(os.readlink(folder / name), str(outside / victim))
        arrived = {p.name: p.read_bytes() for p in folder.iterdir() if not p.is_symlink()}
        self.assertEqual(arrived, {"report.pdf": b"%PDF from the page", "notes (1).txt": b"notes from the page"},
                         shell.log())
        self.assertIn(("Downloaded notes (1).txt", f"Saved in {folder}"), self.notices.notices())
        self.assertTrue(shell.running(), shell.log())

    def test_a_name_too_long_for_the_file_system_is_shortened(self):
        home, folder = self.downloads_home()
        accented = "\u00e9" * 150  # 300 bytes, a normal name on other systems
        standin = self.start_standin(ProbeAnswer())
        standin.downloads = {"/files/notes": b"notes from the page"}
        shell, chat = self.open_chat(standin, dict(os.environ, HOME=str(home)))
        self.download_by_links(standin, shell, chat, [["/files/notes", accented + ".txt"],
                                                      ["/files/notes", accented + ".txt"]])
        shortened = "\u00e9" * 125 + ".txt"
        numbered = "\u00e9" * 123 + " (1).txt"
        # The window kept answering: both arrived, and each got its notice.
        self.assertTrue(wait_until(lambda: folder.exists() and sorted(p.name for p in folder.iterdir())
                                   == sorted([shortened, numbered]), 10),
                        (list(folder.iterdir()) if folder.exists() else "no Downloads folder") and shell.log())
        self.assertEqual((folder / numbered).read_bytes(), b"notes from the page")
        self.assertIn(("Downloaded " + numbered, f"Saved in {folder}"), self.notices.notices())
        self.assertTrue(shell.running(), shell.log())

    def test_a_downloads_folder_that_cannot_take_files_fails_with_a_notice(self):
        # (case, how the folder is spoiled, the reason shown). Root searches
        # every folder, so the shell runs without that override here, as a
        # user would.
        cases = [("a file in its place", lambda f: f.write_text("not a folder"), "Not a directory"),
                 ("a folder that cannot be searched", lambda f: (f.mkdir(), f.chmod(0o600)), "Permission denied")]
        standin = self.start_standin(ProbeAnswer())
        standin.downloads = {"/files/notes": b"notes from the page"}
        for case, spoil, reason in cases:
            with self.subTest(case=case):
                home, folder = self.downloads_home()
                spoil(folder)
                self.addCleanup(lambda f=folder: f.exists() and f.chmod(0o700))
                shell = Program(["setpriv", "--inh-caps=-dac_override,-dac_read_search",
                                 "--bounding-set=-dac_override,-dac_read_search", self.binary("TAMBLIN_BIN")],
                                self.artifact("shell.log"), env=dict(os.environ, HOME=str(home)))
                self.addCleanup(shell.stop)
                try:
                    started = time.time()
                    chat = standin.wait_for_chat_load(started, 30)
                    self.assertIsNotNone(chat, "the chat page did not load\n" + shell.log())
                    self.download_by_links(standin, shell, chat, [["/files/notes", "notes.txt"]])
                    self.assertIn(("Could not download notes.txt",
                                   f"The Downloads folder {folder} cannot be used: {reason}"),
                                  self.notices.notices(), shell.log())
                    self.assertTrue(shell.running(), shell.log())
                    self.assertEqual(list(home.iterdir()), [folder])
                finally:
                    shell.stop()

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
            # The prompt takes answers a moment after it appears.
            self.assertTrue(press_until_gone(prompt, key), "the prompt took no answer")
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

    def test_stored_answers_survive_what_the_file_held_and_a_full_disk(self):
        other = {"https://www." + self.domain: {"notifications": False}}
        huge = json.dumps({"padding": "x" * (2 * 1024 * 1024)})
        # (case, the file as found, whether it is moved aside, whether the
        # disk is full when the user answers)
        cases = [("an entry that is not an object", json.dumps({self.origin: "yes", **other}), False, False),
                 ("an array at the top", json.dumps([other]), True, False),
                 ("truncated", json.dumps(other)[:-3], True, False),
                 ("larger than any answers take", huge, True, False),
                 ("a full disk", json.dumps(other), False, True)]
        standin = self.start_standin(ProbeAnswer())
        for case, stored, moved_aside, full_disk in cases:
            with self.subTest(case=case):
                data = pathlib.Path(tempfile.mkdtemp(prefix="data-"))
                folder = data / APP_ID
                folder.mkdir()
                if full_disk:
                    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", str(folder)], check=True)
                    self.addCleanup(subprocess.run, ["umount", "-l", str(folder)])
                (folder / "permissions.json").write_text(stored)
                shell, chat = self.open_chat(standin, dict(os.environ, XDG_DATA_HOME=str(data)), time.time())
                try:
                    if full_disk:
                        fill_until_full(folder)
                    self.assertEqual(self.ask_for_notifications(standin, shell, chat["doc"], "alt+a"), "granted",
                                     shell.log())
                    self.assertTrue(shell.running(), shell.log())
                    # Given again without asking, in this run.
                    self.assertEqual(self.ask_for_notifications(standin, shell, chat["doc"]), "granted")
                    damaged = sorted(folder.glob("permissions.json.damaged-*"))
                    temporaries = [p.name for p in folder.iterdir() if "permissions.json." in p.name
                                   and not p.name.startswith("permissions.json.damaged-")
                                   and p.name != "permissions.json.lock"]
                    kept = json.loads((folder / "permissions.json").read_text())
                    if full_disk:
                        # The answers already there are whole; no temporary was left.
                        self.assertEqual(kept, other)
                        self.assertEqual(temporaries, [])
                    else:
                        self.assertEqual(kept.get(self.origin), {"notifications": True})
                        self.assertEqual(kept.get("https://www." + self.domain),
                                         None if moved_aside else {"notifications": False})
                    self.assertEqual([p.read_text() for p in damaged], [stored] if moved_aside else [])
                finally:
                    shell.stop()

    def test_two_running_copies_keep_each_others_answers(self):
        # Without a session bus every launch runs on its own, both on one file.
        data = pathlib.Path(tempfile.mkdtemp(prefix="data-"))
        alone = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=/dev/null", XDG_DATA_HOME=str(data))
        standin = self.start_standin(ProbeAnswer())
        first, first_chat = self.open_chat(standin, alone, time.time())
        second, second_chat = self.open_chat(standin, alone, time.time())
        www = "https://www." + self.domain
        def on_top(shell):  # the windows lie over each other
            subprocess.run(["xdotool", "windowraise", find_window(pid=shell.pid, name="^Tamblin$", timeout=10)],
                           check=True, timeout=10)
        # The first allows the service's notifications, then the second refuses
        # them for another host.
        on_top(first)
        self.assertEqual(self.ask_for_notifications(standin, first, first_chat["doc"], "alt+a"), "granted",
                         first.log())
        page = self.navigate(standin, second_chat, www + "/chat")
        on_top(second)
        self.assertEqual(self.ask_for_notifications(standin, second, page["doc"], "alt+d"), "denied", second.log())
        self.assertEqual(json.loads((data / APP_ID / "permissions.json").read_text()),
                         {self.origin: {"notifications": True}, www: {"notifications": False}})

    def test_other_pages_are_refused_without_asking(self):
        standin = self.start_standin(ProbeAnswer())
        shell, chat = self.open_chat(standin)
        page = self.navigate(standin, chat, "https://elsewhere.example/chat")
        self.request(standin, shell, page["doc"],
                     'typeof Notification === "undefined" ? "denied" : Notification.requestPermission()')
        self.assertEqual(self.answer(standin, page["doc"]), "denied")
        self.assertIsNone(prompt_window(1))
        self.assertNotIn("https://elsewhere.example", self.permissions_file())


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
            chat["doc"], 'return document.getElementById("composer").value;'), 20), "a reply worth keeping")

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
