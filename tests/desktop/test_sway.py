"""Tamblin on sway (wlroots), headless: swaybar's tray, dunst for
notifications, the GTK portal for printing. sway offers no global
shortcuts; keys are typed with wtype through its virtual keyboard."""

import json
import unittest

from support.desktop_case import KEEP_RUNNING, NO_GLOBAL_SHORTCUTS, DesktopTestCase, EveryDesktop
from support.waiting import wait_until


class SwayTest(EveryDesktop, DesktopTestCase):
    KIND = "sway"

    def tree(self):
        done = self.session.run_once(["swaymsg", "-t", "get_tree", "-r"])
        return json.loads(done.stdout)

    def nodes(self, node=None, floating=False):
        """Every window of the tree as (app id or class, title, floating)."""
        node = node or self.tree()
        out = []
        for child in node.get("nodes", []):
            out += self.nodes(child, floating)
        for child in node.get("floating_nodes", []):
            out += self.nodes(child, True)
        if node.get("type") in ("con", "floating_con") and node.get("pid"):
            out.append((node.get("app_id"), node.get("name"), floating))
        return out

    def test_keys_typed_on_the_desktop_reach_the_page(self):
        self.open_chat()
        before = len(self.menu_events())
        # wtype types through sway's virtual keyboard into the focused window.
        done = self.session.run_once(["wtype", "-s", "500", "-M", "ctrl", "-k", "n", "-m", "ctrl"])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(wait_until(lambda: self.menu_events()[before:], 10), ["new-chat"], self.shell.log())

    def test_tray_and_quick_ask_say_what_sway_offers(self):
        self.open_chat()
        self.wait_for_window_item(NO_GLOBAL_SHORTCUTS)
        # swaybar hosts the item: keeping running is offered.
        self.wait_for_window_item(KEEP_RUNNING)
        self.assertTrue(self.window_menu()[KEEP_RUNNING].get("action"))
        items = self.session.tray_items()
        self.assertIn(f"org.kde.StatusNotifierItem-{self.shell.pid}-1/StatusNotifierItem", items)

    def test_notifications_reach_dunst(self):
        self.allow_notifications()
        chat = self.open_chat()
        self.notify(chat, lambda: self.session.run_once(["wtype", "-s", "500", "-k", "space"]))
        self.assertTrue(wait_until(lambda: self.session.run_once(["dunstctl", "count", "displayed"]).stdout.strip()
                                   not in ("", "0"), 10), self.shell.log())
        self.session.run_once(["dunstctl", "close-all"])
        history = json.loads(self.session.run_once(["dunstctl", "history"]).stdout)
        shown = [(n["summary"]["data"], n["body"]["data"], n["appname"]["data"]) for n in history["data"][0]]
        self.assertIn(("Your answer is ready", "Tamblin finished answering", "Tamblin"), shown)

    def test_file_chooser_sits_on_the_window(self):
        chat = self.open_chat()
        self.addCleanup(self.session.end_service, self.session.portal_backend)
        # The page opens its file picker from a key press, as the engine wants.
        self.standin.run_script(chat["doc"], """
            var input = document.createElement("input");
            input.type = "file";
            document.body.appendChild(input);
            document.addEventListener("keydown", function () { input.click(); }, { once: true });""")
        self.session.run_once(["wtype", "-s", "500", "-k", "space"])
        calls = wait_until(lambda: [c for c in self.monitor.calls("OpenFile") if c[2]], 15)
        self.assertTrue(calls, self.shell.log())
        self.assertRegex(calls[0][1][0], r'^string "wayland:.+"$')
        dialog = wait_until(lambda: [n for n in self.nodes() if n[0] == "xdg-desktop-portal-gtk"], 15)
        self.assertTrue(dialog and dialog[0][2], f"the chooser is not over the window: {self.nodes()}")

    def test_print_dialog_sits_on_the_window(self):
        parent, answer = self.print_parent()
        self.assertRegex(parent, r'^string "wayland:.+"$')
        # sway floats a dialog that has a parent over it; one without a parent
        # would be tiled beside the window.
        dialog = wait_until(lambda: [n for n in self.nodes() if n[0] == "xdg-desktop-portal-gtk"], 15)
        self.assertTrue(dialog, self.nodes())
        self.assertTrue(dialog[0][2], f"the print dialog is tiled beside the window: {self.nodes()}")


if __name__ == "__main__":
    unittest.main()
