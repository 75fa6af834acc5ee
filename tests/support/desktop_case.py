"""Tests of the real tamblin binary on a real desktop (see desktop_session):
one desktop per test file, started once for the file; each test starts the
shell afresh as the desktop's user against the local stand-in service."""

import json
import os
import pathlib
import shutil
import time

from . import app_bus
from .bus_monitor import BusMonitor
from .desktop_session import UID, DesktopSession
from .harness import SandboxTestCase, artifacts_dir
from .standin import ProbeAnswer
from .waiting import wait_until
from .x11 import colour_share

APP_ID = os.environ.get("TAMBLIN_APP_ID", "app.tamblin.desktop")
# The chat page wears a colour nothing else on screen uses.
CHAT_RGB = (0x17, 0x72, 0x45)
CHAT_STYLE = "<style>html, body { background: #177245 !important; }</style>"
KEEP_RUNNING = "Keep Tamblin running when its window is closed"
NO_TRAY = KEEP_RUNNING + " (needs a tray, and this desktop shows none)"
QUICK_ASK_BOUND = "Quick Ask (Ctrl+Alt+Space)"
NO_GLOBAL_SHORTCUTS = "Quick Ask (no shortcut: this desktop offers no global shortcuts)"


def write_as_user(path, text, mode=0o600):
    """A file in the desktop user's home, theirs as if they had written it."""
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    for parent in [path.parent, *path.parent.parents]:
        if parent.name == "home":
            break
        os.chown(parent, UID, UID)
    path.write_text(text)
    os.chown(path, UID, UID)
    path.chmod(mode)


class DesktopTestCase(SandboxTestCase):
    KIND = None  # "gnome", "kde" or "sway"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.session = DesktopSession(cls.KIND, artifacts_dir())
        cls.prepare_home(cls.session)
        started = time.monotonic()
        try:
            cls.session.start()
        except Exception:
            cls.session.stop()
            raise
        print(f"\n{cls.KIND}: desktop up in {time.monotonic() - started:.1f} s", flush=True)
        # The tests' own bus calls (the exported menus) go to the desktop's bus.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.session.env["DBUS_SESSION_BUS_ADDRESS"]

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()
        super().tearDownClass()

    @classmethod
    def prepare_home(cls, session):
        """What the user's home holds before the desktop starts."""

    def setUp(self):
        home = self.session.home
        # Each test starts as a user who never ran Tamblin.
        for folder in (home / ".config" / APP_ID, home / ".local/share" / APP_ID, home / ".config/autostart"):
            shutil.rmtree(folder, True)
        self.standin = self.start_standin(ProbeAnswer())
        self.standin.chat_options = {"head_extra": CHAT_STYLE}
        self.monitor = BusMonitor(self.session.env["DBUS_SESSION_BUS_ADDRESS"], self.artifact("bus.log"))
        self.addCleanup(self.monitor.stop)

    # The shell

    def open_chat(self, *args):
        started = time.time()
        program = self.binary("TAMBLIN_BIN")
        self.shell = self.session.run([program, *args], self.id().rsplit(".", 1)[-1] + "-shell")
        self.addCleanup(self.shell.stop)
        chat = self.standin.wait_for_chat_load(started, 40)
        self.assertIsNotNone(chat, "the chat page did not load\n" + self.shell.log())
        self.assertTrue(wait_until(lambda: app_bus.name_owner(APP_ID), 10), self.shell.log())
        return chat

    def window_menu(self):
        return {item["label"]: item for menu, items in app_bus.menu_bar(APP_ID) if menu == "Window"
                for item in items}

    def wait_for_window_item(self, label, timeout=15):
        self.assertTrue(wait_until(lambda: label in self.window_menu(), timeout),
                        f"{label!r} not in {list(self.window_menu())}\n" + self.shell.log())

    def menu_events(self):
        return [r["extra"]["detail"] for r in self.standin.reports() if r.get("label") == "native-menu"]

    def action_of(self, menu_name, label):
        items = dict(app_bus.menu_bar(APP_ID))[menu_name]
        return next(i["action"] for i in items if i["label"] == label)[len("app."):]

    def allow_notifications(self):
        write_as_user(self.session.home / ".local/share" / APP_ID / "permissions.json",
                      json.dumps({self.origin: {"notifications": True}}))

    def notify(self, chat, gesture):
        """The page asks to notify from a key press (the engine wants the
        user's gesture for it), gesture() presses one, and the page notifies."""
        self.standin.run_script(chat["doc"], """
            document.addEventListener("keydown", function () {
              Notification.requestPermission().then(function (answer) {
                var n = new Notification("Your answer is ready", { body: "Tamblin finished answering" });
                n.onclick = function () { window.standinReport("notification-click"); };
                window.standinReport("answer", answer);
              });
            }, { once: true });""")
        gesture()
        report = self.standin.wait_for_report(lambda r: r.get("label") == "answer", 10)
        self.assertIsNotNone(report, self.shell.log())
        self.assertEqual(report["extra"], "granted")

    def download(self, chat):
        """A file the page opens, which the window downloads and then tells
        the desktop about; needs no gesture."""
        self.standin.downloads = {"/files/notes": b"my notes"}
        self.standin.run_script(chat["doc"], 'location.href = "/files/notes";', wait=False)
        return ("Downloaded notes", "Saved in " + str(self.session.home / "Downloads"))

    def fdo_notices(self):
        """(summary, body) of every notice sent to the freedesktop service,
        with whether it was accepted."""
        return [(args[3].split('"')[1], args[4].split('"')[1], bool(answer and answer.startswith("method return")))
                for header, args, answer in self.monitor.calls("Notify")
                if "destination=org.freedesktop.Notifications" in header]

    # The screen

    def chat_on_screen(self, timeout=20):
        """The share of the screen in the chat's colour, from the desktop's own
        screenshots, once it covers most of the window."""
        path = self.artifact("screen.png")
        share = 0.0

        def shown():
            nonlocal share
            self.session.screenshot(path)
            share = colour_share(path, (0, 0, 1280, 800), CHAT_RGB, fuzz="3%")
            return share > 0.5
        wait_until(shown, timeout, interval=0.5)
        return share

    # The common checks

    def check_window_reaches_the_chat(self):
        self.open_chat()
        share = self.chat_on_screen()
        self.assertGreater(share, 0.5, f"the chat is not on screen; see {self.artifact('screen.png')}")

    def check_menu_answers(self):
        """The menu bar is exported whole, and an item's action reaches the page."""
        self.open_chat()
        menus = [name for name, _ in app_bus.menu_bar(APP_ID)]
        self.assertEqual(menus, ["Tamblin", "File", "Edit", "View", "Window", "Help"])
        before = len(self.menu_events())
        app_bus.activate(APP_ID, self.action_of("File", "New Chat"))
        self.assertEqual(wait_until(lambda: self.menu_events()[before:], 10), ["new-chat"], self.shell.log())
        # A check item acts on the desktop and shows what it did.
        entry = self.session.home / ".config/autostart" / f"{APP_ID}.desktop"
        app_bus.activate(APP_ID, self.action_of("Window", "Start Tamblin at login"))
        self.assertTrue(wait_until(entry.exists, 10), self.shell.log())

    def check_link_is_handed_over(self):
        """A second start with a link hands it to the window and ends."""
        self.open_chat()
        second = self.session.run([self.binary("TAMBLIN_BIN"), "tamblin://share/first?from=link"], "second-launch")
        self.addCleanup(second.stop)
        self.assertTrue(wait_until(lambda: not second.running(), 15), "the second launch did not end")
        self.assertEqual(second.process.returncode, 0, second.log())
        self.assertIsNotNone(self.standin.wait_for_request(
            lambda r: r.path == "/share/first" and r.raw_query == "from=link", 15), self.shell.log())

    def print_parent(self):
        """Opens the print dialog from the menu; answers the parent window the
        portal was given and the portal's answer to the request."""
        self.open_chat()
        # The dialog outlives the shell: its portal ends with it, and the bus
        # starts it afresh when next asked. Not KDE's, which also holds the
        # global shortcuts kglobalaccel hands to it, and would lose them.
        if self.KIND != "kde":
            self.addCleanup(self.session.end_service, self.session.portal_backend)
        app_bus.activate(APP_ID, self.action_of("File", "Print…"))
        calls = wait_until(lambda: [c for c in self.monitor.calls("PreparePrint") if c[2]], 15)
        self.assertTrue(calls, self.shell.log())
        header, args, answer = calls[0]
        return args[0], answer


class EveryDesktop:
    """The checks every desktop runs; mixed into a desktop's own test case
    (DesktopTestCase first in line for everything else)."""

    def test_window_reaches_the_chat(self):
        self.check_window_reaches_the_chat()

    def test_menu_answers(self):
        self.check_menu_answers()

    def test_link_is_handed_over(self):
        self.check_link_is_handed_over()
