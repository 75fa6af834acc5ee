"""Tamblin on KDE Plasma 5.27 (Wayland), headless: KWin, KDE's portal (its
GlobalShortcuts and Print are real), kded's tray watcher, dunst for
notifications (Plasma's own server lives in its panel, which is not
started). KWin takes no keys from a test: there is no virtual keyboard."""

import json
import unittest

from gi.repository import Gio, GLib

from support.desktop_case import KEEP_RUNNING, QUICK_ASK_BOUND, DesktopTestCase, EveryDesktop
from support.waiting import wait_until


class KdeTest(EveryDesktop, DesktopTestCase):
    KIND = "kde"

    def component(self):
        """kglobalaccel's object for the shortcuts the portal bound for us."""
        paths = self.session.bus().call_sync("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
                                             "allComponents", None, None, Gio.DBusCallFlags.NONE, 5000,
                                             None).unpack()[0]
        ours = [p for p in paths if "tamblin" in p]
        return ours[0] if ours else None

    def test_quick_ask_is_bound_in_kde_and_brings_the_page_forward(self):
        self.open_chat()
        self.wait_for_window_item(QUICK_ASK_BOUND)
        component = wait_until(self.component, 5)
        self.assertIsNotNone(component)
        shortcuts = self.session.bus().call_sync("org.kde.kglobalaccel", component, "org.kde.kglobalaccel.Component",
                                                 "shortcutNames", None, None, Gio.DBusCallFlags.NONE, 5000,
                                                 None).unpack()[0]
        self.assertIn("quick-ask", shortcuts)
        # The desktop presses it, as it does for the key: Tamblin is in
        # front, so it goes away; pressed again, it comes back and tells the page.
        def press():
            self.session.bus().call_sync("org.kde.kglobalaccel", component, "org.kde.kglobalaccel.Component",
                                         "invokeShortcut", GLib.Variant("(s)", ("quick-ask",)), None,
                                         Gio.DBusCallFlags.NONE, 5000, None)
        before = len(self.menu_events())
        press()
        self.assertTrue(wait_until(lambda: [h for h, _ in self.monitor.signals("Activated")
                                            if "interface=org.freedesktop.portal.GlobalShortcuts;" in h], 10),
                        self.shell.log())
        self.assertTrue(wait_until(lambda: self.chat_on_screen(timeout=0) < 0.1, 10), "the window stayed in front")
        press()
        self.assertEqual(wait_until(lambda: self.menu_events()[before:], 10), ["quick-ask"], self.shell.log())

    # KWin raises a minimised window on Wayland only with an activation token,
    # and Plasma 5.27's Activated signal carries none, so on Wayland a press in
    # front hides the window rather than minimising it. A headless KWin may not
    # give the window the keyboard first, so this checks what holds either
    # way: after two presses the window is on screen.
    def test_quick_ask_brings_the_put_away_window_back_on_screen(self):
        self.open_chat()
        self.wait_for_window_item(QUICK_ASK_BOUND)
        component = wait_until(self.component, 5)
        for _ in range(2):
            self.session.bus().call_sync("org.kde.kglobalaccel", component, "org.kde.kglobalaccel.Component",
                                         "invokeShortcut", GLib.Variant("(s)", ("quick-ask",)), None,
                                         Gio.DBusCallFlags.NONE, 5000, None)
        self.assertGreater(self.chat_on_screen(), 0.5)

    def test_tray_item_is_hosted_by_kde(self):
        self.open_chat()
        self.wait_for_window_item(KEEP_RUNNING)
        self.assertIn(f"org.kde.StatusNotifierItem-{self.shell.pid}-1/StatusNotifierItem",
                      self.session.tray_items())

    def test_notifications_reach_the_notification_server(self):
        chat = self.open_chat()
        summary, body = self.download(chat)
        self.assertTrue(wait_until(lambda: self.session.run_once(["dunstctl", "count", "displayed"]).stdout.strip()
                                   not in ("", "0"), 15), self.shell.log())
        self.session.run_once(["dunstctl", "close-all"])
        history = json.loads(self.session.run_once(["dunstctl", "history"]).stdout)
        shown = [(n["summary"]["data"], n["body"]["data"], n["appname"]["data"]) for n in history["data"][0]]
        self.assertIn((summary, body, "Tamblin"), shown)

    def test_print_dialog_sits_on_the_window(self):
        parent, answer = self.print_parent()
        self.assertRegex(parent, r'^string "wayland:.+"$')


if __name__ == "__main__":
    unittest.main()
