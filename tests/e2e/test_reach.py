"""Tamblin within reach from anywhere on the desktop: app links handed to the
running window, page notifications on the desktop, the tray item and keeping
running without the window, starting at login, and the quick-ask shortcut.
The desktop's services are stand-ins on the test's private session bus."""

import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import time
import unittest

from support import app_bus
from support.harness import SandboxTestCase
from support.notices import NotificationServer
from support.processes import Program
from support.shortcuts_portal import BINDS_AT_SESSION, GRANT, TURN_DOWN, ShortcutsPortal
from support.standin import ProbeAnswer, Routed
from support.standin_pages import plain_page
from support.tray_watcher import TrayWatcher, click, item_list, item_property, menu_items
from support.waiting import holds_for, wait_until
from support.x11 import find_window, screenshot
from support.x11_close import request_close
from test_files_and_devices import COVER, click_middle

APP_ID = os.environ.get("TAMBLIN_APP_ID", "app.tamblin.desktop")
KEEP_RUNNING = "Keep Tamblin running when its window is closed"
NO_TRAY = KEEP_RUNNING + " (needs a tray, and this desktop shows none)"
SHOTS = os.environ.get("TAMBLIN_REACH_SHOTS")


def visible(window):
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    return "IsViewable" in out


def focus(window):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)


# Keys as the page sees them: a listener on the page's window, first in line.
RECORD_KEYS = """
window.seenKeys = [];
window.addEventListener("keydown", function (event) {
  if (["Control", "Shift", "Alt", "Meta"].indexOf(event.key) === -1)
    window.seenKeys.push((event.ctrlKey ? "ctrl+" : "") + event.key);
}, true);
return true;"""


def watcher_items():
    """The items a running StatusNotifierWatcher holds, or None without one."""
    try:
        return item_list()
    except Exception:  # noqa: BLE001 - no watcher, or one that is only starting
        return None


def keyboard_window():
    """The id of the window that has the keyboard."""
    return subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True, timeout=10).stdout.strip()


def window_menu():
    """The Window menu's items as {label: item}."""
    return {item["label"]: item for menu, items in app_bus.menu_bar(APP_ID) if menu == "Window" for item in items}


class ReachTest(SandboxTestCase):
    def setUp(self):
        self.home = pathlib.Path(tempfile.mkdtemp(prefix="home-"))
        self.addCleanup(shutil.rmtree, self.home, True)
        self.env = dict(os.environ, HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"),
                        XDG_DATA_HOME=str(self.home / ".local/share"))
        self.standin = self.start_standin(ProbeAnswer())

    def open_chat(self, *args, in_app_folder=False):
        started = time.time()
        self.shell = self.start_shell(*args, env=self.env, in_app_folder=in_app_folder)
        chat = self.standin.wait_for_chat_load(started, 30)
        self.assertIsNotNone(chat, "the chat page did not load\n" + self.shell.log())
        self.window = find_window(pid=self.shell.pid, name="^Tamblin$", timeout=10)
        self.assertIsNotNone(self.window, self.shell.log())
        return chat

    def second_launch(self, *args):
        """Another start of the program, which hands over and ends."""
        other = Program([self.binary("TAMBLIN_BIN"), *args], self.artifact("second.log"), env=self.env)
        self.addCleanup(other.stop)
        self.assertTrue(wait_until(lambda: not other.running(), 15), "the second launch did not end")
        self.assertEqual(other.process.returncode, 0, other.log())

    def menu_events(self):
        return [r["extra"]["detail"] for r in self.standin.reports() if r.get("label") == "native-menu"]

    def settings(self):
        path = self.home / ".config" / APP_ID / "settings.json"
        return json.loads(path.read_text()) if path.exists() else None

    def focus_elsewhere(self):
        """Gives the keyboard to another application's window."""
        other = subprocess.Popen(["xmessage", "-title", "another application", "another application"],
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(other.kill)
        window = find_window(name="^another application$", timeout=10)
        self.assertIsNotNone(window)
        focus(window)
        return window

    def shot(self, name):
        """With TAMBLIN_REACH_SHOTS set, a picture of the window with its
        Window menu open, for people to look at."""
        if not SHOTS:
            return
        pathlib.Path(SHOTS).mkdir(parents=True, exist_ok=True)
        focus(self.window)
        # F10 opens the bar's first menu; the Window menu is the fifth.
        for key in ("F10", "Right", "Right", "Right", "Right"):
            subprocess.run(["xdotool", "key", key], check=True, timeout=10)
            time.sleep(0.4)  # each popover opens before the next key
        screenshot(pathlib.Path(SHOTS) / name)
        subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)

    # Links

    def test_app_links_open_service_pages_whether_or_not_tamblin_runs(self):
        # Not running: the link is the first page the window shows.
        shell = self.start_shell("tamblin://share/first?from=mail", env=self.env)
        self.assertIsNotNone(self.standin.wait_for_request(
            lambda r: r.path == "/share/first" and r.raw_query == "from=mail", 30), shell.log())
        self.shell = shell
        cases = [
            ("tamblin://auth/callback?code=abc&state=x", "/auth/callback", "code=abc&state=x"),
            ("tamblin://chat/7d3c?app=desktop", "/chat/7d3c", "app=desktop"),
        ]
        refused = ["tamblin://evil.example@x/steal", "tamblin://chat/../../admin",
                   "tamblin://https://evil.example/", "tamblin://c?q=" + "a" * 2100, "https://evil.example/"]
        for link, path, query in cases:
            with self.subTest(link=link):
                self.second_launch(link)
                self.assertIsNotNone(self.standin.wait_for_request(
                    lambda r: r.path == path and r.raw_query == query, 15), shell.log())
        for link in refused:
            with self.subTest(link=link[:60]):
                before = len(self.standin.requests())
                self.second_launch(link)
                self.assertTrue(wait_until(lambda: shell.log().count("a link was not opened") > refused.index(link), 10),
                                shell.log())
                self.assertEqual([r.path for r in self.standin.requests()[before:]
                                  if "evil" in r.path or "admin" in r.path or r.path == "/c"], [])
        self.assertTrue(shell.running())

    # Notifications

    def allow_notifications(self):
        folder = self.home / ".local/share" / APP_ID
        folder.mkdir(parents=True)
        (folder / "permissions.json").write_text(json.dumps({self.origin: {"notifications": True}}))
        (folder / "permissions.json").chmod(0o600)

    # The stored answer is given when the page asks (from a click, as the
    # engine requires), then the page notifies.
    NOTIFY = """
        Notification.requestPermission().then(function (answer) {
          var n = new Notification("Your answer is ready", { body: "Tamblin finished answering" });
          n.onclick = function () { window.standinReport("notification-click"); };
          window.standinReport("answer", answer);
        });"""

    def notify(self, chat):
        self.standin.run_script(chat["doc"], COVER.replace("ACTION", self.NOTIFY))
        click_middle(self.standin, self.window)
        report = self.standin.wait_for_report(lambda r: r.get("label") == "answer", 10)
        self.assertIsNotNone(report, self.shell.log())
        return report["extra"]

    def test_page_notifications_reach_the_desktop_and_their_click_reaches_the_page(self):
        server = NotificationServer()
        self.addCleanup(server.stop)
        self.allow_notifications()
        chat = self.open_chat()
        self.assertEqual(self.notify(chat), "granted")
        self.assertEqual(wait_until(server.notices, 10), [("Your answer is ready", "Tamblin finished answering")])
        self.assertEqual(server.icons(), [APP_ID])
        # The window went to the background; a click on the notice brings it back
        # and reaches the page.
        subprocess.run(["xdotool", "windowminimize", "--sync", str(self.window)], timeout=10)
        server.click(1)
        self.assertIsNotNone(self.standin.wait_for_report(lambda r: r.get("label") == "notification-click", 10),
                             self.shell.log())
        self.assertTrue(wait_until(lambda: visible(self.window), 5))

    def test_without_a_notification_service_nothing_blocks(self):
        self.allow_notifications()
        chat = self.open_chat()
        self.assertEqual(self.notify(chat), "granted")
        self.assertEqual(self.standin.run_script(chat["doc"], "return 1 + 1;"), 2)
        self.assertTrue(self.shell.running())

    # The tray and the background

    def test_tray_item_keeps_tamblin_running_and_brings_it_back(self):
        watcher = TrayWatcher()
        self.addCleanup(watcher.stop)
        self.open_chat()
        item = watcher.wait_for_item()
        self.assertIsNotNone(item, self.shell.log())
        labels = [props.get("label") for _, props in menu_items(item)]
        self.assertEqual(labels, ["Show Tamblin", "New chat", None, KEEP_RUNNING, None, "Quit Tamblin"])
        # Off by default, and offered.
        self.assertTrue(wait_until(lambda: KEEP_RUNNING in window_menu(), 5), list(window_menu()))
        click(item, KEEP_RUNNING)
        self.assertTrue(wait_until(lambda: (self.settings() or {}).get("keep_running"), 5), self.shell.log())
        checked = {props.get("label"): props.get("toggle-state") for _, props in menu_items(item)}
        self.assertEqual(checked[KEEP_RUNNING], 1)
        self.shot("tray-window-menu.png")
        # Closing hides the window; the process stays.
        request_close(self.window)
        self.assertTrue(wait_until(lambda: not visible(self.window), 5))
        self.assertTrue(holds_for(self.shell.running, 1))
        click(item, "Show Tamblin")
        self.assertTrue(wait_until(lambda: visible(self.window), 5))
        # A second launch brings it back too.
        request_close(self.window)
        self.assertTrue(wait_until(lambda: not visible(self.window), 5))
        self.second_launch()
        self.assertTrue(wait_until(lambda: visible(self.window), 5))
        # Quit in the tray's menu quits.
        click(item, "Quit Tamblin")
        self.assertTrue(wait_until(lambda: not self.shell.running(), 10), self.shell.log())
        self.assertEqual(self.shell.process.returncode, 0)

    def test_without_a_tray_the_option_is_off_and_closing_quits(self):
        # Even a user who turned it on earlier is not left without a window.
        (self.home / ".config" / APP_ID).mkdir(parents=True)
        (self.home / ".config" / APP_ID / "settings.json").write_text('{"keep_running": true}')
        self.open_chat()
        self.assertTrue(wait_until(lambda: NO_TRAY in window_menu(), 5), list(window_menu()))
        self.shot("window-menu-without-tray.png")
        request_close(self.window)
        self.assertTrue(wait_until(lambda: not self.shell.running(), 10), self.shell.log())

    def test_a_background_start_stays_hidden_only_where_a_tray_brings_it_back(self):
        (self.home / ".config" / APP_ID).mkdir(parents=True)
        (self.home / ".config" / APP_ID / "settings.json").write_text('{"keep_running": true}')
        # With a tray: the window waits there until asked for.
        watcher = TrayWatcher()
        shell = self.start_shell("--background", env=self.env)
        item = watcher.wait_for_item()
        self.assertIsNotNone(item, shell.log())
        self.assertTrue(holds_for(lambda: find_window(pid=shell.pid, timeout=0.2) is None, 2), shell.log())
        click(item, "Show Tamblin")
        self.assertIsNotNone(find_window(pid=shell.pid, name="^Tamblin$", timeout=10), shell.log())
        shell.stop()
        watcher.stop()
        # Without one, the window shows.
        shell = self.start_shell("--background", env=self.env)
        self.assertIsNotNone(find_window(pid=shell.pid, name="^Tamblin$", timeout=15), shell.log())

    # Start at login

    def test_start_at_login_writes_and_removes_a_valid_entry(self):
        self.open_chat(in_app_folder=True)
        program = pathlib.Path(os.readlink(f"/proc/{self.shell.pid}/exe"))
        entry = self.home / ".config" / "autostart" / f"{APP_ID}.desktop"
        action = window_menu()["Start Tamblin at login"]["action"][len("app."):]
        app_bus.activate(APP_ID, action)
        self.assertTrue(wait_until(entry.exists, 5), self.shell.log())
        check = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertIn(f'Exec="{program}"\n', entry.read_text())
        self.assertTrue(wait_until(lambda: (self.settings() or {}).get("start_at_login"), 5))
        app_bus.activate(APP_ID, action)
        self.assertTrue(wait_until(lambda: not entry.exists(), 5), self.shell.log())
        self.assertFalse(self.settings()["start_at_login"])

    # Quick ask

    def test_quick_ask_from_an_x11_key_press(self):
        self.open_chat()
        self.assertTrue(wait_until(lambda: "Quick Ask (Ctrl+Alt+Space)" in window_menu(), 5), list(window_menu()))
        self.shot("window-menu.png")
        # The user typed in Tamblin, then moved on to another application.
        focus(self.window)
        subprocess.run(["xdotool", "key", "shift"], check=True, timeout=10)
        self.focus_elsewhere()
        # Pressed while another window has the keyboard: the server hands the
        # grabbed key to Tamblin, which comes forward, takes the keyboard
        # (the typing goes to it, not to the other application) and tells
        # the page.
        before = len(self.menu_events())
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+space"], check=True, timeout=10)
        self.assertEqual(wait_until(lambda: self.menu_events()[before:], 5), ["quick-ask"], self.shell.log())
        self.assertTrue(wait_until(lambda: keyboard_window() == str(self.window), 5),
                        f"the keyboard stayed with window {keyboard_window()}")

    # Another program holds Ctrl+Alt+Space on the root window until stdin closes.
    HOLDER = """
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
code = x.XKeysymToKeycode(d, x.XStringToKeysym(b"space"))
x.XGrabKey(d, code, 4 | 8, x.XDefaultRootWindow(d), 0, 1, 1)
x.XSync(d, 0)
print("held", flush=True)
sys.stdin.read()
"""

    def test_quick_ask_says_when_another_program_holds_the_key(self):
        holder = subprocess.Popen(["/usr/bin/python3", "-c", self.HOLDER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "held")
        self.open_chat()
        label = "Quick Ask (no shortcut: another program holds the key)"
        self.assertTrue(wait_until(lambda: label in window_menu(), 5), list(window_menu()))
        self.assertIn("quick ask: " + label, self.shell.log())
        self.assertTrue(self.shell.running())

    def test_quick_ask_through_the_portal_and_its_refusal(self):
        for answer in (GRANT, TURN_DOWN):
            with self.subTest(answer=answer):
                portal = ShortcutsPortal(answer)
                try:
                    self.open_chat()
                    self.assertTrue(wait_until(portal.bound, 10), self.shell.log())
                    self.assertEqual(portal.bound(), [("quick-ask", "CTRL+ALT+space")])
                    if answer == TURN_DOWN:
                        label = "Quick Ask (no shortcut: turned down in the desktop's dialog)"
                        self.assertTrue(wait_until(lambda: label in window_menu(), 5), list(window_menu()))
                        continue
                    self.assertTrue(wait_until(lambda: "Quick Ask (Ctrl+Alt+Space)" in window_menu(), 5),
                                    list(window_menu()))
                    self.focus_elsewhere()
                    before = len(self.menu_events())
                    portal.press()
                    self.assertEqual(wait_until(lambda: self.menu_events()[before:], 5), ["quick-ask"],
                                     self.shell.log())
                    self.assertTrue(wait_until(lambda: visible(self.window), 5))
                finally:
                    self.shell.stop()
                    portal.stop()

    def test_quick_ask_through_a_portal_that_binds_only_at_session_creation(self):
        # The portal's empty answer to BindShortcuts is not taken for a
        # refusal: what the session holds is asked for.
        portal = ShortcutsPortal(BINDS_AT_SESSION)
        self.addCleanup(portal.stop)
        self.open_chat()
        self.assertTrue(wait_until(lambda: "Quick Ask (Ctrl+Alt+Space)" in window_menu(), 10),
                        list(window_menu()))
        self.assertEqual(portal.bound(), [("quick-ask", "CTRL+ALT+space")])
        self.focus_elsewhere()
        before = len(self.menu_events())
        portal.press()
        self.assertEqual(wait_until(lambda: self.menu_events()[before:], 5), ["quick-ask"], self.shell.log())

    def test_quick_ask_pressed_in_front_puts_tamblin_away(self):
        watcher = TrayWatcher()
        self.addCleanup(watcher.stop)
        portal = ShortcutsPortal(GRANT)
        self.addCleanup(portal.stop)
        self.open_chat()
        item = watcher.wait_for_item()
        click(item, KEEP_RUNNING)
        self.assertTrue(wait_until(lambda: (self.settings() or {}).get("keep_running"), 5))
        self.assertTrue(wait_until(lambda: "Quick Ask (Ctrl+Alt+Space)" in window_menu(), 5))
        focus(self.window)
        portal.press()  # in front: to the background
        self.assertTrue(wait_until(lambda: not visible(self.window), 5), self.shell.log())
        portal.press()  # and back
        self.assertTrue(wait_until(lambda: visible(self.window), 5), self.shell.log())


    def test_quick_ask_pressed_in_front_from_an_x11_key_puts_tamblin_away(self):
        # The key grab takes the keyboard from the window while the key is
        # down: Tamblin is still the one in front.
        watcher = TrayWatcher()
        self.addCleanup(watcher.stop)
        self.open_chat()
        item = watcher.wait_for_item()
        click(item, KEEP_RUNNING)
        self.assertTrue(wait_until(lambda: (self.settings() or {}).get("keep_running"), 5))
        self.assertTrue(wait_until(lambda: "Quick Ask (Ctrl+Alt+Space)" in window_menu(), 5))
        for _ in range(2):
            focus(self.window)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+space"], check=True, timeout=10)
            self.assertTrue(wait_until(lambda: not visible(self.window), 5), self.shell.log())
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+space"], check=True, timeout=10)
            self.assertTrue(wait_until(lambda: visible(self.window), 5), self.shell.log())

    # The keyboard after the menu bar

    def page_keys(self, chat):
        return self.standin.run_script(chat["doc"], "return window.seenKeys;")

    def open_a_menu_and_close_it(self, how):
        if how == "F10":
            subprocess.run(["xdotool", "key", "F10"], check=True, timeout=10)
        else:
            # A click on the bar's first title, at the window's top left.
            subprocess.run(["xdotool", "mousemove", "--window", str(self.window), "30", "12", "click", "1"],
                           check=True, timeout=10)
        time.sleep(0.4)  # the menu opens before the next key
        subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
        time.sleep(0.2)

    def test_keys_reach_the_page_again_after_a_menu(self):
        chat = self.open_chat()
        self.standin.run_script(chat["doc"], RECORD_KEYS)
        for how in ("F10", "click"):
            with self.subTest(how=how):
                focus(self.window)
                self.standin.run_script(chat["doc"], "window.seenKeys = []; return true;")
                self.open_a_menu_and_close_it(how)
                subprocess.run(["xdotool", "type", "--delay", "30", "ab"], check=True, timeout=10)
                subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+f"], check=True, timeout=10)
                self.assertEqual(wait_until(lambda: len(self.page_keys(chat)) >= 3 and self.page_keys(chat), 5),
                                 ["a", "b", "ctrl+f"], self.page_keys(chat))
                # Ctrl+F, which the page left alone, opened the find bar: closed again.
                subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)

    def test_keys_reach_the_page_after_quick_ask_raises_the_window(self):
        chat = self.open_chat()
        self.assertTrue(wait_until(lambda: "Quick Ask (Ctrl+Alt+Space)" in window_menu(), 5))
        self.standin.run_script(chat["doc"], RECORD_KEYS)
        focus(self.window)
        # A menu opened and closed, then another application taken to.
        self.open_a_menu_and_close_it("click")
        self.focus_elsewhere()
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+alt+space"], check=True, timeout=10)
        self.assertTrue(wait_until(lambda: "quick-ask" in self.menu_events(), 5), self.shell.log())
        # The display has no window manager to hand the raised window the
        # keyboard: done here as one would.
        focus(self.window)
        self.assertTrue(wait_until(lambda: self.standin.run_script(chat["doc"], "return document.hasFocus();"), 5))
        self.standin.run_script(chat["doc"], "window.seenKeys = []; return true;")
        subprocess.run(["xdotool", "type", "--delay", "30", "cd"], check=True, timeout=10)
        self.assertEqual(wait_until(lambda: len(self.page_keys(chat)) >= 2 and self.page_keys(chat), 5),
                         ["c", "d"], self.page_keys(chat))

    # A real tray host

    def real_watcher(self):
        """Debian's StatusNotifierWatcher, started now; stopped at the end."""
        program = shutil.which("status-notifier-watcher")
        if not program:
            self.skipTest("status-notifier-watcher is not installed")
        watcher = Program([program], self.artifact("watcher.log"))
        self.addCleanup(watcher.stop)
        return watcher

    def test_a_tray_host_that_starts_later_or_restarts_gets_the_item(self):
        self.open_chat()
        self.assertTrue(wait_until(lambda: NO_TRAY in window_menu(), 5), list(window_menu()))
        # The host starts after Tamblin, as at login, and restarts: each time
        # it holds the item, which a host that only just took its name on the
        # bus may refuse at first.
        for start in range(8):
            with self.subTest(start=start):
                watcher = self.real_watcher()
                items = wait_until(lambda: [i for i in watcher_items() or [] if i], 10)
                self.assertTrue(items, self.shell.log())
                self.assertTrue(wait_until(lambda: KEEP_RUNNING in window_menu(), 5), list(window_menu()))
                watcher.stop()
                self.assertTrue(wait_until(lambda: NO_TRAY in window_menu(), 5), list(window_menu()))

    def test_the_tray_item_carries_its_icon_as_pixels(self):
        watcher = TrayWatcher()
        self.addCleanup(watcher.stop)
        self.open_chat()
        item = watcher.wait_for_item()
        self.assertIsNotNone(item, self.shell.log())
        pixmaps = item_property(item, "IconPixmap")
        self.assertEqual([(w, h) for w, h, _ in pixmaps], [(s, s) for s in (16, 22, 24, 32, 48)])
        for size, _, data in pixmaps:
            self.assertEqual(len(data), size * size * 4)
            pixel = lambda x, y: tuple(data[(y * size + x) * 4:(y * size + x) * 4 + 4])  # noqa: E731
            # ARGB, big-endian: a clear corner, the ink tile, the brass star in the middle.
            self.assertEqual(pixel(0, 0)[0], 0)
            self.assertEqual(pixel(size // 4, size // 8 + 1), (255, 0x1b, 0x1b, 0x18))
            self.assertEqual(pixel(size // 2, size // 2), (255, 0xd0, 0xa3, 0x45))
        self.assertIsInstance(item_property(item, "IconThemePath"), str)

    # Links handed over

    def test_a_link_handed_over_lands_on_its_page_every_time(self):
        # A second launch with a link, as soon as the window shows (the
        # launcher may still be up, about to move on to the chat) and with the
        # chat on screen: the window ends on the link's page.
        # The first is where the window used to end on the chat.
        for when in ("window shown", "chat on screen", "window shown", "launcher up, slow network", "window shown"):
            with self.subTest(when=when):
                try:
                    self.hand_over_a_link(when)
                finally:
                    self.shell.stop()
                    self.standin.probe = ProbeAnswer()
                    self.standin.routes.pop("/pricing", None)

    def hand_over_a_link(self, when):
        if when == "launcher up, slow network":
            # The launcher waits for the service's answer, and moves on to
            # the chat while the link's page is still on its way.
            self.standin.probe = ProbeAnswer(delay_ms=1500)

            def slow_pricing(request):
                time.sleep(3)
                return Routed(content_type="text/html; charset=utf-8", body=plain_page("pricing", "Pricing"))
            self.standin.routes["/pricing"] = slow_pricing
        started = time.time()
        self.shell = self.start_shell(env=self.env)
        self.window = find_window(pid=self.shell.pid, name="^Tamblin$", timeout=30)
        self.assertIsNotNone(self.window, self.shell.log())
        if when == "chat on screen":
            self.assertIsNotNone(self.standin.wait_for_chat_load(started, 30), self.shell.log())
        handed = time.time()
        self.second_launch("tamblin://pricing?from=link")
        self.assertIsNotNone(self.standin.wait_for_report(
            lambda r: r.get("page") == "pricing" and r.get("label") == "load" and r["receivedAt"] >= handed,
            15), [(r.get("page"), r.get("label")) for r in self.standin.reports()[-6:]])
        # And stays there: the launcher does not move on over it.
        self.assertTrue(holds_for(lambda: self.current_page(handed) == "pricing", 2),
                        [(r.get("page"), r.get("label")) for r in self.standin.reports()[-6:]])
        # A launch that only hands a link over says nothing.
        self.assertEqual(pathlib.Path(self.artifact("second.log")).read_text(), "")

    def current_page(self, since):
        loads = [r for r in self.standin.reports() if r.get("label") == "load" and r["receivedAt"] >= since]
        return loads[-1]["page"] if loads else None


if __name__ == "__main__":
    unittest.main()
