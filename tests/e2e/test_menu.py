"""The native menu bar above the page, and its own commands reaching the
service page as page events."""

import os
import subprocess
import time
import unittest

from support import app_bus
from support.harness import SandboxTestCase
from support.shared_shell import SharedShellTestCase
from support.standin import ProbeAnswer
from support.waiting import wait_until
from support.x11 import colour_share, find_window, screenshot, window_geometry


def press(window, *keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
    for key in keys:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=10)


class MenuTest(SandboxTestCase):
    def open_chat(self):
        """The stand-in, the shell, the chat page's load report and its window."""
        standin = self.start_standin(ProbeAnswer())
        shell = self.start_shell()
        loaded = standin.wait_for_chat_load(timeout=30)
        self.assertIsNotNone(loaded, "the chat page did not load\n" + shell.log())
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=10)
        return standin, shell, loaded, window

    def test_accelerators_raise_native_menu_events_on_the_chat_page(self):
        standin, shell, loaded, window = self.open_chat()

        def menu_events():
            return [r["extra"] for r in standin.reports() if r.get("label") == "native-menu"]

        # Ctrl stands in for Command on this system.
        cases = [("ctrl+n", "new-chat"), ("ctrl+k", "search"), ("ctrl+comma", "settings"),
                 ("ctrl+backslash", "toggle-sidebar"), ("ctrl+0", "actual-size"),
                 ("ctrl+minus", "zoom-out")]
        for key, action in cases:
            with self.subTest(key=key):
                before = len(menu_events())
                press(window, key)
                events = wait_until(lambda: menu_events()[before:], 5)
                self.assertEqual(events, [{"detail": action, "bubbles": False, "cancelable": False}])

        before = len(menu_events())
        press(window, "ctrl+equal", "ctrl+equal", "ctrl+equal")
        self.assertTrue(wait_until(lambda: len(menu_events()) - before >= 3, 5))
        self.assertEqual([e["detail"] for e in menu_events()[before:]], ["zoom-in"] * 3)
        self.assertTrue(shell.running(), shell.log())

    def test_editing_keys_reach_the_page_in_turn_with_typing(self):
        standin, shell, loaded, window = self.open_chat()
        # A busy page (each key takes it 40 ms) with an editor that says which
        # keys it saw, and may keep its own undo, as rich-text editors do.
        standin.run_script(loaded["doc"], """
            var box = document.createElement("textarea");
            box.id = "editor";
            document.body.appendChild(box);
            window.editorKeys = [];
            box.addEventListener("keydown", function (event) {
              if (["Control", "Shift", "Alt", "Meta"].indexOf(event.key) !== -1) return;
              var key = (event.ctrlKey ? "ctrl+" : "") + event.key;
              window.editorKeys.push(key);
              if (key === "ctrl+z" && window.ownUndo) { event.preventDefault(); box.value = "(its own undo)"; }
              var until = performance.now() + 40;
              while (performance.now() < until) {}
            });
            box.focus();
            return true;""")

        def editor():
            return standin.run_script(loaded["doc"], 'var box = document.getElementById("editor");'
                                      ' return [box.value, window.editorKeys.join(" ")];')

        typed = ["a", "b", "c", "d", "e", "f"]
        cases = [
            # Select All then Backspace right after typing: all of it goes, in
            # the order pressed, with nothing typed left over.
            ("select all, backspace", False, typed + ["ctrl+a", "BackSpace"], "",
             "a b c d e f ctrl+a Backspace"),
            # The page's editor undoes in its own way.
            ("its own undo", True, typed + ["ctrl+z"], "(its own undo)", "a b c d e f ctrl+z"),
            # Where the page leaves them, the engine's editing does the rest.
            ("the engine's undo and redo", False, typed + ["ctrl+z", "ctrl+shift+z"], "abcdef",
             "a b c d e f ctrl+z ctrl+Z"),
            ("cut and paste", False, typed + ["ctrl+a", "ctrl+x", "ctrl+v", "ctrl+v"], "abcdefabcdef",
             "a b c d e f ctrl+a ctrl+x ctrl+v ctrl+v"),
        ]
        for case, own_undo, keys, value, seen in cases:
            with self.subTest(case=case):
                standin.run_script(loaded["doc"], 'var box = document.getElementById("editor");'
                                   ' box.value = ""; window.editorKeys = []; window.ownUndo = %s;'
                                   ' box.focus(); return true;' % ("true" if own_undo else "false"))
                subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
                subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "5", *keys], check=True, timeout=10)
                self.assertEqual(wait_until(lambda: (lambda got: got if got[1] == seen else None)(editor()), 10)
                                 or editor(), [value, seen])

    def test_close_window_item_ends_the_application(self):
        shell = self.start_shell()
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=20)
        self.assertIsNotNone(window, shell.log())
        press(window, "ctrl+w")
        self.assertTrue(wait_until(lambda: not shell.running(), 10), "Close Window left the shell running")
        self.assertEqual(shell.process.returncode, 0, shell.log())

    def test_about_shows_the_icon(self):
        self.start_standin(ProbeAnswer())
        shell = self.start_shell()
        self.assertIsNotNone(find_window(pid=shell.pid, name="^Tamblin$", timeout=20), shell.log())
        app_bus.activate(os.environ.get("TAMBLIN_APP_ID", "app.tamblin.desktop"), "stock-about")
        about = find_window(pid=shell.pid, name="^About Tamblin$", timeout=10)
        self.assertIsNotNone(about, shell.log())
        # No icon theme here holds the icon: the panel shows the program's
        # own drawing of it, whose star is brass.
        shot = self.artifact("about.png")
        self.assertTrue(wait_until(lambda: screenshot(shot, about) and colour_share(
            shot, (0, 0, *window_geometry(about)[2:]), (0xd0, 0xa3, 0x45)) > 0.002, 5), "no icon in the panel")


# Every item of the bar, menu by menu, with the accelerator it shows. Items
# that only make sense on macOS (Services, Hide, Hide Others) are left out.
MENU_BAR = [
    ("Tamblin", [("About Tamblin", ""), ("Settings...", "<Primary>comma"), ("Quit Tamblin", "<Primary>q")]),
    ("File", [("New Chat", "<Primary>n"), ("Print\u2026", "<Primary>p"), ("Close Window", "<Primary>w")]),
    ("Edit", [("Undo", "<Primary>z"), ("Redo", "<Primary><Shift>z"), ("Cut", "<Primary>x"),
              ("Copy", "<Primary>c"), ("Paste", "<Primary>v"), ("Select All", "<Primary>a"),
              ("Find\u2026", "<Primary>f"), ("Find Next", "<Primary>g"), ("Find Previous", "<Primary><Shift>g"),
              ("Check Spelling", "")]),
    ("View", [("Search Conversations", "<Primary>k"), ("Toggle Sidebar", "<Primary>backslash"),
              ("Reload Tamblin", "<Primary>r"), ("Actual Size", "<Primary>0"), ("Zoom In", "<Primary>equal"),
              ("Zoom Out", "<Primary>minus"), ("Toggle Full Screen", "F11")]),
    ("Window", [("Minimize", "<Primary>m"), ("Close Window", "<Primary>w"), ("Quick Ask (Ctrl+Alt+Space)", ""),
                ("Keep Tamblin running when its window is closed (needs a tray, and this desktop shows none)", ""),
                ("Start Tamblin at login", "")]),
    ("Help", [("Tamblin Help", ""), ("Privacy", ""), ("Service Status", "")]),
]


class MenuBarTest(SharedShellTestCase):
    app_id = os.environ.get("TAMBLIN_APP_ID", "app.tamblin.desktop")

    def menu_events(self):
        return [r["extra"]["detail"] for r in self.standin.reports() if r.get("label") == "native-menu"]

    def window(self):
        window = find_window(pid=self.shell.pid, name="^Tamblin$", timeout=10)
        self.assertIsNotNone(window, self.shell.log())
        return window

    def test_bar_lists_every_item_with_its_accelerator(self):
        bar = app_bus.menu_bar(self.app_id)
        self.assertEqual([(menu, [(item["label"], item.get("accel", "")) for item in items])
                          for menu, items in bar], MENU_BAR)

    def test_bar_sits_above_the_page(self):
        # Runs before the tests that zoom the page.
        _, _, width, height = window_geometry(self.window())
        viewport = self.run_in_chat("return [innerWidth, innerHeight];")
        self.assertEqual(viewport[0], width)
        # One row of menu titles: as tall as a line of text with its padding.
        self.assertTrue(20 <= height - viewport[1] <= 40, (width, height, viewport))

    def test_items_chosen_in_the_menu_reach_the_page_like_their_shortcuts(self):
        actions = {item["label"]: item["action"] for _, items in app_bus.menu_bar(self.app_id)
                   for item in items}
        cases = [("New Chat", "new-chat"), ("Search Conversations", "search"), ("Settings...", "settings"),
                 ("Toggle Sidebar", "toggle-sidebar"), ("Zoom In", "zoom-in"), ("Actual Size", "actual-size")]
        for label, detail in cases:
            with self.subTest(item=label):
                before = len(self.menu_events())
                self.assertTrue(actions[label].startswith("app."))
                app_bus.activate(self.app_id, actions[label][len("app."):])
                self.assertEqual(wait_until(lambda: self.menu_events()[before:], 5), [detail])

    def test_f10_opens_the_bar_from_the_keyboard(self):
        window = self.window()
        before = len(self.menu_events())
        # F10 puts the keyboard on the bar's first title; Down opens that menu
        # on its first item that acts in the page, "Settings...".
        for key in ("F10", "Down", "Return"):
            press(window, key)
            time.sleep(0.4)  # each popover opens before the next key
        self.assertEqual(wait_until(lambda: self.menu_events()[before:], 5), ["settings"])
        self.assertTrue(self.shell.running(), self.shell.log())


if __name__ == "__main__":
    unittest.main()
